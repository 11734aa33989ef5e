// The --timeline file: a step's drawing rate counts only the time it drew,
// its waits at cues and its holds left out.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "host/outputs/timeline_writer.h"
#include "pc/machine.h"

namespace sg::host {
namespace {

constexpr uint64_t SECOND = pc::PIT_INPUT_HZ;

std::string written(const std::function<void(TimelineWriter&)>& events) {
    char pattern[] = "/tmp/sandglass-timeline-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    const std::string path = (dir / "t.txt").string();
    {
        TimelineWriter w(path);
        events(w);
        EXPECT_EQ(w.close(), "");
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove_all(dir);
    return text.str();
}

TEST(TimelineWriter, TheDrawingRateLeavesOutWaitsAndHolds) {
    const std::string text = written([](TimelineWriter& w) {
        w.step_started(3, "objects", 10 * SECOND, 0x0100);
        w.cue_waited(0x013A, 10 * SECOND, 12 * SECOND, 0x0120, false);  // 2 s at a cue
        w.held(40, 19 * SECOND, 20 * SECOND);                           // 1 s held
        w.step_ended(3, 20 * SECOND, 0x0300, 350);                      // 350 frames in 7 s of drawing
    });
    EXPECT_NE(text.find("objects: 10.000 s, 350 frames, waits 2.000 s, holds 1.000 s; drawing 7.000 s at 50.0 frames/s"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("hold 40 ticks from    19.000 s, 1.000 s"), std::string::npos) << text;
}

TEST(TimelineWriter, AStepWithoutWaitsDrawsAllItsTimeAndOneWithoutFramesHasNoRate) {
    const std::string text = written([](TimelineWriter& w) {
        w.step_started(2, "logo", 0, 0);
        w.step_ended(2, 4 * SECOND, 0x0100, 100);
        w.step_started(1, "clear", 4 * SECOND, 0x0100);
        w.step_ended(1, 4 * SECOND + 100, 0x0100, 0);
    });
    EXPECT_NE(text.find("logo: 4.000 s, 100 frames; drawing 4.000 s at 25.0 frames/s"), std::string::npos) << text;
    EXPECT_NE(text.find("clear: 0.000 s, 0 frames\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace sg::host
