// The blended object and its closing picture as they run in the built show,
// through the log of each frame's tick, centre, angles, doors and sprite,
// checked against the part's rules: the cue, the drop and the
// fade-in, the angles of the previous frame, the sprite's window, the doors'
// slide and the last frame past tick 499; then the flash, the fades and the
// second cue. On the machine as it stood: the stored pictures and table, the
// background left black by the mix, the closed doors and the final picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "engine3d/params.h"
#include "program/memory_map.h"
#include "parts/blended_object.h"
#include "parts/run_sequence.h"
#include "pc/vga.h"
#include "show/frame_store.h"
#include "support/show_recorder.h"

namespace sg {
namespace {

using test_support::RecordedEvent;
using test_support::RecordedFrame;
using test_support::RecordedShow;
using test_support::RecordedStep;

const int BLENDED_STEP = test_support::step_number("blended object");

struct Seen {
    int mix_frames_checked = 0;
    long background_pixels = 0;   // pixels neither rendering reached
    long background_lit = 0;      // ... that are not black on the screen
    long object_pixels = 0;       // pixels of the environment rendering
    bool first_frame_unrotated = false;
    int door_frames_checked = 0;
    long door_mismatches = 0;     // rows of the halves unlike the closing picture's
    int32_t last_doors = -1;      // the doors of the frame last checked
};
Seen g_seen;

using test_support::mode13h_screen_byte;

const bool frame_check_added = test_support::add_frame_hook([](const Demo& demo, const RecordedFrame& f, std::size_t index) {
    if (f.step != BLENDED_STEP) return;
    pc::Machine& m = demo.m;
    if (index == 0) {
        // The block the first frame was transformed with: all angles 0.
        const engine3d::TransformParams tp(m, pc::Machine::paragraph_linear(BLENDED_PARAMS_PARAGRAPH));
        g_seen.first_frame_unrotated = tp.rot_x() == 0 && tp.rot_y() == 0 && tp.rot_z() == 0 && f["rot"] == 0;
    }
    if (f["doors"] >= 0 && (f["doors"] <= 3 || index % 9 == 0)) {
        // The halves on the screen: rows n..99 of the closing picture at the
        // top, rows 100..199 - n at the bottom.
        const uint32_t n = uint32_t(f["doors"]);
        ++g_seen.door_frames_checked;
        g_seen.last_doors = f["doors"];
        const auto picture = m.ram(demo.driver.xms.linear_base + XMS_PICTURE, 64'000);
        for (uint32_t y = 0; y < 200; ++y) {
            if (y >= 100 - n && y < 100 + n) continue;
            const uint32_t from = y < 100 ? y + n : y - n;
            for (uint32_t x = 0; x < 320; ++x)
                g_seen.door_mismatches += mode13h_screen_byte(m.vga(), 320 * y + x) != picture[320 * from + x];
        }
    }
    if (f["object"] == 1 && f["doors"] < 0 && f["sprite"] == 0 && index % 40 == 3) {
        // Where the environment rendering left 0 the planar one did too (one
        // transform, the same faces): the mix keeps the background black.
        ++g_seen.mix_frames_checked;
        const auto env = m.buffer(WORK_BUFFER_4);
        for (uint32_t q = 0; q < 64'000; ++q) {
            if (env[q] != 0) {
                ++g_seen.object_pixels;
                continue;
            }
            ++g_seen.background_pixels;
            g_seen.background_lit += mode13h_screen_byte(m.vga(), q) != 0;
        }
    }
});

const RecordedShow& show() { return test_support::shared_show(int(run_sequence().size())); }

const RecordedStep& blended() {
    const RecordedStep* s = show().step(BLENDED_STEP);
    if (!s) throw std::runtime_error("the blended object did not run");
    return *s;
}

TEST(BlendedObjectRun, StartsAtItsCueAndEndsAfterTheFirstFramePastTick499) {
    const RecordedStep& s = blended();
    ASSERT_EQ(s.cue_waits.size(), 2u);
    EXPECT_EQ(s.cue_waits[0].first, BLENDED_START_CUE);
    EXPECT_EQ(s.cue_waits[1].first, BLENDED_FADE_OUT_CUE);
    ASSERT_GT(s.frames.size(), 300u);
    EXPECT_GE(s.frames.front().position, BLENDED_START_CUE);
    EXPECT_LE(s.frames.front()["t"], 1);
    for (std::size_t i = 0; i + 1 < s.frames.size(); ++i) ASSERT_LT(s.frames[i]["t"], 499) << i;
    EXPECT_GE(s.frames.back()["t"], 499);
}

TEST(BlendedObjectRun, EveryFrameFollowsTheRulesOfItsTick) {
    const RecordedStep& s = blended();
    int32_t centre_y = -156, previous_t = 0, last_t = -1;
    int sprite = 0, doors = 0, at_128 = 0;
    for (std::size_t i = 0; i < s.frames.size(); ++i) {
        const RecordedFrame& f = s.frames[i];
        const int32_t t = f["t"];
        SCOPED_TRACE(testing::Message() << "t = " << t);
        ASSERT_GE(t, last_t);
        last_t = t;
        if (t <= 128) centre_y = -156 + 2 * t;
        at_128 += t == 128;
        EXPECT_EQ(f["centre_y"], centre_y);
        // The angles come from the tick of the frame before (0 for the first).
        EXPECT_EQ(f["rot"], i == 0 ? 0 : previous_t % 256);
        previous_t = t;
        EXPECT_EQ(f["object"], t <= 499);
        const bool closing = t >= 400 && t <= 500;
        EXPECT_EQ(f["doors"], closing ? 100 - (t - 400) : -1);
        doors += closing;
        const bool shown = t >= 285 && t <= 345;
        EXPECT_EQ(f["sprite"], shown);
        sprite += shown;
    }
    EXPECT_GT(sprite, 20);
    EXPECT_GT(doors, 50);
    EXPECT_GT(at_128, 0);   // a frame on tick 128 leaves the centre at 100
    EXPECT_EQ(centre_y, 100);
    EXPECT_TRUE(g_seen.first_frame_unrotated);
}

TEST(BlendedObjectRun, FadesInByTwoThenFlashesAndFadesByTheTicks) {
    const RecordedStep& s = blended();
    std::vector<std::string> order;
    std::vector<int32_t> in, picture, out;
    for (const RecordedEvent& e : s.events) {
        if (order.empty() || order.back() != e.key) order.push_back(e.key);
        if (e.key == "palette") {
            ASSERT_LT(e.next_frame, s.frames.size());
            EXPECT_EQ(e.value, 2 * s.frames[e.next_frame]["t"]);
            if (in.empty() || in.back() != e.value) in.push_back(e.value);
        }
        if (e.key == "picture" && (picture.empty() || picture.back() != e.value)) picture.push_back(e.value);
        if (e.key == "fade_out" && (out.empty() || out.back() != e.value)) out.push_back(e.value);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"cue", "palette", "flash", "picture", "cue", "fade_out"}));
    std::vector<int32_t> by_two, by_sixteen, by_eight;
    for (int t = 0; t <= 128; ++t) by_two.push_back(2 * t);
    for (int t = 0; t <= 15; ++t) by_sixteen.push_back(16 * t);
    for (int t = 0; t <= 31; ++t) by_eight.push_back(8 * t);
    EXPECT_EQ(in, by_two);
    EXPECT_EQ(picture, by_sixteen);  // the last pass at tick 15: 240 of 256
    EXPECT_EQ(out, by_eight);        // the last at tick 31: 248
}

TEST(BlendedObjectRun, TheMixKeepsTheBackgroundBlackAndTheDoorsCloseOnThePicture) {
    blended();
    ASSERT_GT(g_seen.mix_frames_checked, 5);
    EXPECT_GT(g_seen.object_pixels, 50'000);
    EXPECT_GT(g_seen.background_pixels, 100'000);
    EXPECT_EQ(g_seen.background_lit, 0);
    ASSERT_GT(g_seen.door_frames_checked, 10);
    EXPECT_EQ(g_seen.door_mismatches, 0);
    EXPECT_LE(g_seen.last_doors, 1);  // the last frame: the halves meet, or all but a row of each
}

}  // namespace
}  // namespace sg
