// Screenshots fed retraces directly: which retraces they ask for, which
// picture each file gets, and that a picture not scanned out is reported
// rather than replaced by another.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/outputs/png_writer.h"
#include "host/outputs/screenshots.h"
#include "host/record/recorder.h"
#include "pc/machine.h"
#include "support/file_bytes.h"

namespace sg::host {
namespace {

using ::sg::test_support::read_file_bytes;

namespace fs = std::filesystem;
constexpr uint64_t HZ = pc::PIT_INPUT_HZ;
constexpr uint64_t FRAME = HZ / 70;

// The picture of retrace k: one colour, different for every k.
pc::Picture picture_of(uint64_t k) {
    pc::Picture p;
    p.width = 4;
    p.height = 2;
    p.time_pit_clocks = k * FRAME;
    p.pixels.assign(8, uint32_t(0x010203 * (k + 1)) & 0xFFFFFF);
    return p;
}

struct ScreenshotsTest : testing::Test {
    fs::path dir = fs::temp_directory_path() / ("sg_screenshots_" + std::to_string(getpid()));
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // What a screenshot of retrace k's picture holds.
    std::string expected_file(uint64_t k) const {
        std::vector<uint32_t> pixels;
        scale_picture(picture_of(k), RECORD_WIDTH, RECORD_HEIGHT, ScaleFilter::sharp, pixels);
        const std::string reference = path("reference.png");
        EXPECT_EQ(write_png(reference, RECORD_WIDTH, RECORD_HEIGHT, pixels), "");
        return read_file_bytes(reference);
    }

    // Retraces first..last as the VGA makes them, with the machine's safe
    // points between; returns the retraces whose pictures were asked for.
    static std::vector<uint64_t> run(Screenshots& shots, uint64_t first, uint64_t last) {
        std::vector<uint64_t> asked;
        for (uint64_t k = first; k <= last; ++k) {
            if (shots.wants(k * FRAME)) {
                shots.show(picture_of(k));
                asked.push_back(k);
            }
            shots.pace(k * FRAME + FRAME / 2);
        }
        return asked;
    }
};

TEST_F(ScreenshotsTest, EachShotHasTheLastRetraceAtOrBeforeItsTime) {
    struct Case {
        const char* name;
        uint64_t time;
        uint64_t retrace;
    };
    const Case cases[] = {
        {"at-first.png", 0, 0},
        {"at-a-retrace.png", 40 * FRAME, 40},
        {"just-before.png", 41 * FRAME - 1, 40},
        {"between.png", 120 * FRAME + FRAME / 3, 120},
        {"late.png", 690 * FRAME + 5, 690},
    };
    std::vector<Screenshot> wanted;
    for (const Case& c : cases) wanted.push_back({c.time, path(c.name)});
    Screenshots shots(wanted, ScaleFilter::sharp);
    const std::vector<uint64_t> asked = run(shots, 0, 1000);
    shots.finish(1001 * FRAME, false);
    shots.commit();
    EXPECT_TRUE(shots.errors().empty());
    for (const Case& c : cases) EXPECT_EQ(read_file_bytes(path(c.name)), expected_file(c.retrace)) << c.name;

    // Only the retraces shortly before a shot are scanned out: at most
    // 0.4 s's worth for each, none between the shots at 120 and 690 nor
    // after the last.
    EXPECT_LE(asked.size(), std::size(cases) * 28);
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [](uint64_t k) { return k > 120 && k < 650; }), 0);
    EXPECT_EQ(asked.back(), 690u);
}

// After the program's end, later shots take the picture of the run's last
// retrace, which changes on (as a text mode's blinking cursor does); a run
// that does not say where its program ended gets them reported as not
// taken, never saved from an older picture.
TEST_F(ScreenshotsTest, ShotsAfterTheProgramsEndTakeTheLastRetrace) {
    for (const bool told : {true, false}) {
        Screenshots shots({{30 * FRAME, path("during.png")}, {10 * HZ, path("after.png")}},
                          ScaleFilter::sharp);
        run(shots, 0, 100);
        if (told) shots.program_ended(100 * FRAME + 1);
        run(shots, 101, 107);  // the machine runs on for 0.1 s
        shots.finish(107 * FRAME + 10, true);
        shots.commit();
        EXPECT_EQ(read_file_bytes(path("during.png")), expected_file(30)) << told;
        if (told) {
            EXPECT_TRUE(shots.errors().empty());
            EXPECT_EQ(read_file_bytes(path("after.png")), expected_file(107));
        } else {
            ASSERT_EQ(shots.errors().size(), 1u);
            EXPECT_EQ(shots.errors()[0], "screenshot at 10.00 s not taken: the picture of the retrace at "
                                         "1.53 s was not scanned out");
            EXPECT_FALSE(fs::exists(path("after.png")));
        }
        fs::remove(path("during.png"));
        fs::remove(path("after.png"));
    }
}

// A frame longer than the shots look ahead (the CRTC programmed for very
// long frames) loses the one shot it hides; the look-ahead then grows with
// the gaps seen, and the next shot is taken.
TEST_F(ScreenshotsTest, AFrameLongerThanForeseenIsReportedAndTheLookAheadGrows) {
    Screenshots shots({{HZ, path("hidden.png")}, {5 * HZ, path("seen.png")}}, ScaleFilter::sharp);
    // Retraces 0..10 at 70 Hz, then one every 2 s from 2 s on.
    std::vector<uint64_t> times;
    for (uint64_t k = 0; k <= 10; ++k) times.push_back(k * FRAME);
    for (uint64_t t = 2 * HZ; t <= 8 * HZ; t += 2 * HZ) times.push_back(t);
    for (size_t i = 0; i < times.size(); ++i) {
        pc::Picture p = picture_of(i);
        p.time_pit_clocks = times[i];
        if (shots.wants(times[i])) shots.show(p);
        shots.pace(times[i] + 1);
    }
    shots.finish(9 * HZ, false);
    shots.commit();
    ASSERT_EQ(shots.errors().size(), 1u);
    EXPECT_EQ(shots.errors()[0],
              "screenshot at 1.00 s not taken: the picture of the retrace at 0.14 s was not scanned out");
    EXPECT_FALSE(fs::exists(path("hidden.png")));
    EXPECT_EQ(read_file_bytes(path("seen.png")), expected_file(12));  // the retrace at 4 s
}

TEST_F(ScreenshotsTest, FailuresAreReportedInTheOrderOfTheirTimes) {
    Screenshots shots({{20 * FRAME, "/nonexistent-dir/a.png"},
                       {0, path("before-any.png")},
                       {5 * HZ, path("switched-off.png")}},
                      ScaleFilter::sharp);
    shots.pace(0);  // a safe point before the first retrace
    run(shots, 1, 50);
    shots.finish(51 * FRAME, false);
    shots.commit();
    const std::vector<std::string> errors = shots.errors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "screenshot at 0.00 s not taken: no picture had been shown yet");
    EXPECT_EQ(errors[1].rfind("cannot write /nonexistent-dir/a.png: ", 0), 0u) << errors[1];
    EXPECT_EQ(errors[2], "screenshot at 5.00 s not taken: the machine was switched off at 0.73 s");
}

}  // namespace
}  // namespace sg::host
