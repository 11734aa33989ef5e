// The parts as they run in the show, through the log of what each frame was
// drawn with: every tick, band, wave position, centre, scale, angle and palette
// load checked against the parts' rules, so that a wrong step, bound or
// order shows at once. One recording of the built show serves them all.
#include <gtest/gtest.h>

#include <cmath>

#include "parts/interlaced_objects.h"
#include "parts/run_sequence.h"
#include "parts/ripple_logo.h"
#include "support/show_recorder.h"

namespace sg {
namespace {

using test_support::RecordedFrame;
using test_support::RecordedShow;
using test_support::RecordedStep;

constexpr int RIPPLE_STEP = 2;
constexpr int INTERLACE_STEP = 3;

// Display lines of the interlaced screen whose pixels lie outside their
// object's colour block, counted at every 40th frame of the part.
struct InterlaceColourCheck {
    int frames_checked = 0;
    long stray_pixels = 0;
};
InterlaceColourCheck g_colours;

const bool colour_check_added = test_support::add_frame_hook([](const Demo& demo, const RecordedFrame& f, std::size_t index) {
            if (f.step != INTERLACE_STEP || index % 40 != 0) return;
            ++g_colours.frames_checked;
            pc::Vga& vga = demo.m.vga();
            for (int line = 0; line < 399; ++line)
                for (int x = 0; x < 320; ++x) {
                    const uint8_t c = vga.plane_byte(x % 4, uint16_t(80 * line + x / 4));
                    const int block = line % 3;
                    if (c != 0 && (c < 64 * block || c >= 64 * block + 64)) ++g_colours.stray_pixels;
                }
});

const RecordedShow& show() { return test_support::shared_show(int(run_sequence().size())); }

const RecordedStep& step(int n) {
    const RecordedStep* s = show().step(n);
    if (!s) throw std::runtime_error("step " + std::to_string(n) + " did not run");
    return *s;
}

// The waves as the part's rule gives them, before any frame: a sine
// rounded to the nearest whole number.
int wave_dx(int x) { return int(std::floor(13.0 + 13.0 * std::sin(2 * M_PI * (x + 134) / 160.0) + 0.5)); }
int wave_dy(int y) { return 320 * int(std::floor(10.0 + 10.0 * std::sin(2 * M_PI * (y + 67) / 100.0) + 0.5)); }

// The DAC factor the part loads at tick t, or -1 for none.
int expected_factor(int32_t t) {
    const struct {
        int32_t first, last;
        int (*factor)(int32_t);
    } ranges[] = {
        {0, 60, [](int32_t u) { return 4 * u; }},
        {328, 360, [](int32_t u) { return 8 * (32 - (u - 328)); }},
        {379, 400, [](int32_t) { return 255; }},
        {600, 632, [](int32_t u) { return 8 * (32 - (u - 600)); }},
    };
    for (const auto& r : ranges)
        if (t >= r.first && t <= r.last) return r.factor(t);
    return -1;
}

std::vector<const test_support::RecordedEvent*> events_before(const RecordedStep& s, std::size_t frame,
                                                          std::string_view key) {
    std::vector<const test_support::RecordedEvent*> found;
    for (const auto& e : s.events)
        if (e.next_frame == frame && e.key == key) found.push_back(&e);
    return found;
}

TEST(RippleLogoRun, FramesComeAtLeastTwoTicksApartAndEndWithTheFirstPast632) {
    const RecordedStep& s = step(RIPPLE_STEP);
    ASSERT_GT(s.frames.size(), 100u);
    EXPECT_EQ(s.frames.front()["t"], 0);
    int exactly_two = 0;
    for (std::size_t i = 1; i < s.frames.size(); ++i) {
        const int32_t gap = s.frames[i]["t"] - s.frames[i - 1]["t"];
        EXPECT_GE(gap, 2) << "frame " << i;
        exactly_two += gap == 2;
    }
    // On the default machine a frame takes less than two ticks: the pacing is the limit.
    EXPECT_GT(exactly_two, int(s.frames.size()) * 9 / 10);
    EXPECT_GT(s.frames.back()["t"], 632);
    EXPECT_LE(s.frames[s.frames.size() - 2]["t"], 632);
    EXPECT_TRUE(s.planes_clear_at_end);
}

TEST(RippleLogoRun, EachFrameLoadsThePaletteOfItsTickAndNoOther) {
    const RecordedStep& s = step(RIPPLE_STEP);
    for (std::size_t i = 0; i < s.frames.size(); ++i) {
        const int32_t t = s.frames[i]["t"];
        const auto loads = events_before(s, i, "palette");
        const int want = expected_factor(t);
        if (want < 0) {
            EXPECT_TRUE(loads.empty()) << "t = " << t;
        } else {
            ASSERT_EQ(loads.size(), 1u) << "t = " << t;
            EXPECT_EQ(loads[0]->value, want) << "t = " << t;
        }
    }
}

TEST(RippleLogoRun, TheBandNarrowsOnceAtTheFirstFrameFrom370) {
    const RecordedStep& s = step(RIPPLE_STEP);
    std::size_t switches = 0;
    for (std::size_t i = 0; i < s.frames.size(); ++i) {
        const RecordedFrame& f = s.frames[i];
        const bool second = f["t"] >= 370;
        const auto sw = events_before(s, i, "second_word");
        const bool first_second = second && (i == 0 || s.frames[i - 1]["t"] < 370);
        EXPECT_EQ(sw.size(), first_second ? 1u : 0u) << "t = " << f["t"];
        switches += sw.size();
        const int32_t want[4] = {second ? 76 : 113, second ? 5'200 : 8'800, second ? 13'440 : 11'280, 3'200};
        EXPECT_EQ(f["rows"], want[0]) << "t = " << f["t"];
        EXPECT_EQ(f["plane_bytes"], want[1]) << "t = " << f["t"];
        EXPECT_EQ(f["screen_offset"], want[2]) << "t = " << f["t"];
        EXPECT_EQ(f["source_offset"], want[3]) << "t = " << f["t"];
    }
    EXPECT_EQ(switches, 1u);
}

TEST(RippleLogoRun, WavesTravelFourColumnsAndTwoRowsLeftPerFrame) {
    const RecordedStep& s = step(RIPPLE_STEP);
    for (std::size_t i = 0; i < s.frames.size(); ++i) {
        // Frame i is drawn after i + 1 moves: entry 0 holds the starting entry 4 (i + 1).
        const int moves = int(i) + 1;
        ASSERT_EQ(s.frames[i]["dx0"], wave_dx((4 * moves) % 320)) << "frame " << i;
        ASSERT_EQ(s.frames[i]["dy0"], wave_dy((2 * moves) % 200)) << "frame " << i;
    }
}

// The frames of the interlaced part in each phase.
struct InterlacePhases {
    std::vector<const RecordedFrame*> flythrough, finale;
};
InterlacePhases interlace_phases() {
    InterlacePhases p;
    for (const RecordedFrame& f : step(INTERLACE_STEP).frames) (f["finale"] ? p.finale : p.flythrough).push_back(&f);
    return p;
}

TEST(InterlacedObjectsRun, StartsOnlyOnceTheSongReachesOrder1Row58) {
    const RecordedStep& s = step(INTERLACE_STEP);
    ASSERT_FALSE(s.frames.empty());
    EXPECT_LT(s.start_position, 0x013A);  // the wait is a real one in the show
    EXPECT_GE(s.frames.front().position, 0x013A);
    EXPECT_LE(s.frames.front()["t"], 1);  // the tick counter was reset on the cue
}

TEST(InterlacedObjectsRun, FlyThroughFollowsItsTableUntilTheFirstFramePast600) {
    const InterlacePhases p = interlace_phases();
    ASSERT_GT(p.flythrough.size(), 200u);
    const int steps[3][3] = {{3, 1, 2}, {3, 4, 2}, {4, 3, 2}};
    for (std::size_t j = 0; j < p.flythrough.size(); ++j) {
        const RecordedFrame& f = *p.flythrough[j];
        const int32_t t = f["t"];
        SCOPED_TRACE("fly-through frame " + std::to_string(j) + ", t = " + std::to_string(t));
        EXPECT_EQ(f["scale"], 350);
        const int32_t centres[3][2] = {{160, -80 + t}, {420 - t, 66}, {-200 + t, 66}};
        for (int k = 0; k < 3; ++k) {
            const std::string n = std::to_string(k);
            EXPECT_EQ(f["x" + n], centres[k][0]);
            EXPECT_EQ(f["y" + n], centres[k][1]);
            EXPECT_EQ(f["rz" + n], int32_t((j * steps[k][0]) % 256));
            EXPECT_EQ(f["ry" + n], int32_t((j * steps[k][1]) % 256));
            EXPECT_EQ(f["rx" + n], int32_t((j * steps[k][2]) % 256));
            EXPECT_EQ(f["colour" + n], 64 * k);
        }
        if (j + 1 < p.flythrough.size()) {
            EXPECT_LE(t, 600);
        }
    }
    EXPECT_GT(p.flythrough.back()->values.at("t"), 600);
}

TEST(InterlacedObjectsRun, FinaleShrinksFrom1030AndEndsWithTheFirstFrameAt130) {
    const InterlacePhases p = interlace_phases();
    ASSERT_GT(p.finale.size(), 20u);
    int32_t previous_t = 0;  // the finale's geometry is set for tick 0 at the switch
    for (std::size_t j = 0; j < p.finale.size(); ++j) {
        const RecordedFrame& f = *p.finale[j];
        SCOPED_TRACE("finale frame " + std::to_string(j) + ", t = " + std::to_string(f["t"]));
        // Each frame is drawn with the geometry the frame before it set up.
        EXPECT_EQ(f["scale"], 1030 - 8 * previous_t);
        EXPECT_EQ(f["x0"], 152 - previous_t / 2);
        EXPECT_EQ(f["x1"], 160);
        EXPECT_EQ(f["x2"], 168 + previous_t / 2);
        for (int k = 0; k < 3; ++k) {
            const std::string n = std::to_string(k);
            EXPECT_EQ(f["y" + n], 67);
            EXPECT_EQ(f["rz" + n], 0);
            EXPECT_EQ(f["ry" + n], 0);
            EXPECT_EQ(f["rx" + n], 0x40);
        }
        if (j + 1 < p.finale.size()) {
            EXPECT_LT(f["t"], 130);
        }
        previous_t = f["t"];
    }
    EXPECT_GE(p.finale.back()->values.at("t"), 130);
}

TEST(InterlacedObjectsRun, HoldsTheLastPictureFor40Ticks) {
    const RecordedStep& s = step(INTERLACE_STEP);
    ASSERT_FALSE(s.frames.empty());
    // The first song runs at 53.63 ticks a second.
    const double held_ticks = double(s.end - s.frames.back().time) / double(pc::PIT_INPUT_HZ) * 53.63;
    // The counter is reset part-way through a tick, so the 40th comes a little
    // under 40 tick periods later.
    EXPECT_GE(held_ticks, 39.0);
    EXPECT_LE(held_ticks, 40.5);
}

TEST(InterlacedObjectsRun, EachObjectShowsOnlyInItsOwnColourBlockOnItsOwnLines) {
    show();
    ASSERT_GT(g_colours.frames_checked, 5);
    EXPECT_EQ(g_colours.stray_pixels, 0);
}

}  // namespace
}  // namespace sg
