// The progress line and the wall-clock schedule of a real-time run.
#include <gtest/gtest.h>

#include "host/progress.h"
#include "host/pacing/realtime_schedule.h"
#include "pc/machine.h"

namespace sg::host {
namespace {

using namespace std::chrono_literals;
constexpr uint64_t HZ = pc::PIT_INPUT_HZ;

TEST(ProgressLine, WithAKnownEndShowsBarShareAndTimeLeft) {
    const std::string line = progress_line("recording x.mp4", 30.0, 15.0, 60.0);
    EXPECT_NE(line.find("recording x.mp4"), std::string::npos);
    EXPECT_NE(line.find("[###############---------------]"), std::string::npos) << line;
    EXPECT_NE(line.find(" 50%"), std::string::npos) << line;
    EXPECT_NE(line.find("0:30 / 1:00"), std::string::npos) << line;
    EXPECT_NE(line.find("left 0:15"), std::string::npos) << line;  // 30 s more at 2x
    EXPECT_NE(line.find("speed 2.00x"), std::string::npos) << line;
}

TEST(ProgressLine, WithoutAnEndShowsTimeDoneAndSpeed) {
    const std::string line = progress_line("recording x.mp4", 3725.0, 1000.0, std::nullopt);
    EXPECT_NE(line.find("1:02:05 of show"), std::string::npos) << line;
    EXPECT_NE(line.find("speed 3.73x"), std::string::npos) << line;
    EXPECT_EQ(line.find('['), std::string::npos);
}

// Narrower terminals lose the elapsed time, then the speed, then bar width,
// then the label's end; the share and the time left stay.
TEST(ProgressLine, KeepsWithinTheWidthDroppingTheLeastNeededFirst) {
    const std::string what = "recording a-rather-long-name-for-a-video.mp4";
    const std::string full = progress_line(what, 30.0, 15.0, 60.0);
    struct Case {
        size_t width;
        bool speed, elapsed, bar;
    };
    const Case cases[] = {
        {full.size(), true, true, true},   {full.size() - 1, true, false, true},
        {100, false, false, true},        {75, false, false, false},
        {60, false, false, false},        {40, false, false, false},
        {20, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string line = progress_line(what, 30.0, 15.0, 60.0, c.width);
        EXPECT_LE(line.size(), c.width) << line;
        EXPECT_EQ(line.find("speed") != std::string::npos, c.speed) << c.width << ": " << line;
        EXPECT_EQ(line.find("elapsed") != std::string::npos, c.elapsed) << c.width << ": " << line;
        EXPECT_EQ(line.find('[') != std::string::npos, c.bar) << c.width << ": " << line;
        if (c.width >= 40) {
            EXPECT_NE(line.find(" 50%"), std::string::npos) << line;
            EXPECT_NE(line.find("left 0:15"), std::string::npos) << line;
        }
    }
    EXPECT_LE(progress_line(what, 30.0, 15.0, std::nullopt, 30).size(), 30u);
}

TEST(WallSchedule, WaitsWhileAheadAndStartsAfreshWhenFarBehind) {
    WallSchedule s;
    const auto w0 = WallSchedule::Clock::time_point{} + 1000s;
    EXPECT_EQ(s.wait_for(0, w0), 0ns);
    // 10 ms of virtual time done at once: wait until the wall clock has caught up.
    EXPECT_NEAR(std::chrono::duration<double>(s.wait_for(HZ / 100, w0)).count(), 0.010, 1e-6);
    // 50 ms late: no wait, and the schedule holds (the show runs flat out).
    EXPECT_EQ(s.wait_for(HZ / 10, w0 + 150ms), 0ns);
    EXPECT_NEAR(std::chrono::duration<double>(s.wait_for(HZ / 5, w0 + 150ms)).count(), 0.050, 1e-6);
    // 300 ms late: the schedule starts again from here rather than racing.
    EXPECT_EQ(s.wait_for(HZ / 5, w0 + 500ms), 0ns);
    EXPECT_NEAR(std::chrono::duration<double>(s.wait_for(HZ / 5 + HZ / 100, w0 + 500ms)).count(),
                0.010, 1e-6);
}

}  // namespace
}  // namespace sg::host
