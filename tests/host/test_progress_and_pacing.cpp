// The progress line and the schedule of a real-time run: by the wall clock,
// or by the sound device while it takes sound.
#include <gtest/gtest.h>

#include <vector>

#include "host/pacing/audio_playback.h"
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

// 48 kHz blocks of 5 ms for virtual times [first, first + count) x 5 ms.
void feed_blocks(AudioPlayback& a, int first, int count) {
    const std::vector<int16_t> frames(2 * 240, 0);
    for (int b = first; b < first + count; ++b) a.play(frames.data(), 240, 48'000, uint64_t(b) * HZ / 200);
}

TEST(RealTimeSchedule, WithoutSoundTheWallClockPacesAndTheMomentReachedIsShown) {
    RealTimeSchedule s(nullptr);
    const auto w0 = RealTimeSchedule::Clock::now();
    EXPECT_EQ(s.wait_for(0, w0), 0ns);
    EXPECT_NEAR(std::chrono::duration<double>(s.wait_for(HZ / 100, w0)).count(), 0.010, 1e-6);
    EXPECT_FALSE(s.sound_paced());
    EXPECT_EQ(s.due_picture_time(HZ / 100), HZ / 100);
}

TEST(RealTimeSchedule, FlowingSoundKeepsTheRingAtItsTargetUntilTheDeviceStopsTakingIt) {
    AudioPlayback a(48'000, 512);
    RealTimeSchedule s(&a);
    const auto w0 = RealTimeSchedule::Clock::now();
    feed_blocks(a, 0, 20);  // 100 ms in the ring, 40 ms the target
    const uint64_t t = 20 * HZ / 200;
    ASSERT_GT(a.fill_frames(), a.target_fill_frames());
    const double excess_s = double(a.fill_frames() - a.target_fill_frames()) / 48'000.0;
    EXPECT_NEAR(std::chrono::duration<double>(s.wait_for(t, w0)).count(), excess_s, 1e-6);
    EXPECT_TRUE(s.sound_paced());
    // A device that has taken nothing for longer than DEVICE_STALL no longer
    // paces: the wall clock takes over from the moment reached.
    const auto later = w0 + RealTimeSchedule::DEVICE_STALL + 10ms;
    EXPECT_EQ(s.wait_for(t, later), 0ns);
    EXPECT_FALSE(s.sound_paced());
    EXPECT_EQ(s.due_picture_time(t), t);
    EXPECT_NEAR(std::chrono::duration<double>(s.wait_for(t + HZ / 100, later)).count(), 0.010, 1e-6);
}

TEST(RealTimeSchedule, SoundThatStoppedComingLeavesThePaceToTheWallClock) {
    AudioPlayback a(48'000, 512);
    RealTimeSchedule s(&a);
    feed_blocks(a, 0, 20);
    // Virtual time far past the last sound fed (silence, or the card gone quiet).
    const uint64_t t = 5 * HZ;
    EXPECT_EQ(s.wait_for(t, RealTimeSchedule::Clock::now()), 0ns);
    EXPECT_FALSE(s.sound_paced());
}

}  // namespace
}  // namespace sg::host
