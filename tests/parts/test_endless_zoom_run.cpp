// The endless zoom as it runs in the built show, through the log of each
// frame's tick, scale entry, pictures, object window and frame positions,
// checked against the part's rules: the three phases and their
// cues, the table's two entries a tick and its wrap, the slide, the sprite's
// window, the twist's ranges and both fades; and, on the machine as it stood
// at some frames, the screen as the zoom with the object rows laid over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "program/memory_map.h"
#include "parts/endless_zoom.h"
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

const int ZOOM_STEP = test_support::step_number("endless zoom");

struct Seen {
    int frames_checked = 0;
    long screen_mismatches = 0;   // screen bytes unlike the frame buffer
    long object_pixels = 0;       // lit object-frame pixels looked at
    long object_mismatches = 0;   // ... that the frame does not show
    long zoom_samples = 0;        // zoom pixels checked against the pictures
    long zoom_mismatches = 0;
};
Seen g_seen;

using test_support::mode13h_screen_byte;

const bool frame_check_added = test_support::add_frame_hook([](const Demo& demo, const RecordedFrame& f, std::size_t index) {
    if (f.step != ZOOM_STEP || index % 97 != 5) return;
    pc::Machine& m = demo.m;
    ++g_seen.frames_checked;
    const auto frame = m.buffer(ZOOM_FRAME);
    for (uint32_t q = 0; q < 64'000; ++q) g_seen.screen_mismatches += mode13h_screen_byte(m.vga(), q) != frame[q];

    // Where the object has a lit pixel, the frame shows it (untwisted frames
    // without the sprite: one object frame for every row).
    const bool object_alone = f["phase"] == 2 && f["sprite"] == 0;
    const uint32_t w = object_alone ? uint32_t(f["w"]) : 0, x = uint32_t(f["x"]);
    const uint32_t fnum = (uint32_t(f["fb"]) / 4) % 64;
    const auto object = m.ram(demo.driver.xms.linear_base + rendered_frame_offset(int(fnum)), RENDERED_FRAME_BYTES);
    for (uint32_t r = 1; r < 200 && w > 0; ++r)
        for (uint32_t i = 0; i < w; ++i) {
            const uint8_t c = object[208 * r + i];
            if (c == 0) continue;
            ++g_seen.object_pixels;
            g_seen.object_mismatches += frame[320 * r - x + i] != c;
        }

    // Pixels off the object's columns are the zoom: the front picture's
    // texel at bits 16..23 of u and v, or the back's at bits 8..15 where it
    // is 0, from the top-left start and the steps of the scale drawn with.
    const uint32_t s = zoom_scale_table[size_t(f["k"])];
    const uint32_t t = uint32_t(f["t"]);
    const ZoomPixelStep st = zoom_step(s, t);
    const auto front = m.buffer(ZOOM_PICTURES[size_t(f["front"] - 1)]);
    const auto back = m.buffer(ZOOM_PICTURES[size_t(f["back"] - 1)]);
    const uint32_t a = uint32_t(st.a), b = uint32_t(st.b);
    for (uint32_t y = 0; y < 200; y += 7)
        for (uint32_t col = 0; col < 320; col += 11) {
            const bool object_column = f["phase"] != 1 && col >= 320 - uint32_t(f["x"]) && y < 199;
            const bool sprite_corner = f["sprite"] != 0 && col >= 190 && y >= 30;
            if (object_column || sprite_corner) continue;
            const uint32_t u = 0x80808080u - 100 * a + 100 * b + col * a - y * b;
            const uint32_t v = 0x80808080u - 160 * b - 100 * a + col * b + y * a;
            uint8_t want = front[((v >> 16) & 255) * 256 + ((u >> 16) & 255)];
            if (want == 0) want = back[((v >> 8) & 255) * 256 + ((u >> 8) & 255)];
            ++g_seen.zoom_samples;
            g_seen.zoom_mismatches += frame[320 * y + col] != want;
        }
});

const RecordedShow& show() { return test_support::shared_show(int(run_sequence().size())); }

const RecordedStep& zoom() {
    const RecordedStep* s = show().step(ZOOM_STEP);
    if (!s) throw std::runtime_error("the endless zoom did not run");
    return *s;
}

// The twist, written out again: {fb, ft} less T, by d.
std::pair<int32_t, int32_t> twist(int32_t d) {
    if (d < 64) return {0, d};
    if (d < 128) return {d - 64, 64};
    if (d < 256) return {64, 64 + (d - 128)};
    if (d < 384) return {64 + (d - 256), 192};
    if (d < 640) return {192, 192 + (d - 384)};
    if (d < 896) return {192 + (d - 640), 448};
    return {448, 448};
}

TEST(EndlessZoomRun, ThreePhasesEndAtTheirCues) {
    const RecordedStep& s = zoom();
    ASSERT_GT(ZOOM_STEP, 0);
    EXPECT_TRUE(s.cue_waits.empty());  // the phases draw until their positions
    int first_of[4] = {-1, -1, -1, -1};
    int count[4] = {};
    for (std::size_t i = 0; i < s.frames.size(); ++i) {
        const int phase = s.frames[i]["phase"];
        ASSERT_GE(phase, 1);
        ASSERT_LE(phase, 3);
        if (i > 0) {
            ASSERT_GE(phase, s.frames[i - 1]["phase"]);
        }
        if (first_of[phase] < 0) first_of[phase] = int(i);
        ++count[phase];
    }
    // Phase 1 runs past the fade-in; each phase starts once the song has
    // reached the cue of the one before. (The test after a phase's last
    // frame is the first to see its cue: the frame before it was drawn
    // while the song was short of it.)
    EXPECT_LT(s.start_position, ZOOM_SLIDE_CUE);
    ASSERT_GT(count[1], 300);
    ASSERT_GT(count[2], 300);
    ASSERT_GT(count[3], 600);
    EXPECT_GE(s.frames[size_t(first_of[2])].position, ZOOM_SLIDE_CUE);
    EXPECT_LT(s.frames[size_t(first_of[2]) - 2].position, ZOOM_SLIDE_CUE);
    EXPECT_GE(s.frames[size_t(first_of[3])].position, ZOOM_TWIST_CUE);
    EXPECT_LT(s.frames[size_t(first_of[3]) - 2].position, ZOOM_TWIST_CUE);
    EXPECT_LT(s.frames[s.frames.size() - 2].position, ZOOM_END_CUE);
}

TEST(EndlessZoomRun, EveryFrameFollowsTheRulesOfItsTick) {
    const RecordedStep& s = zoom();
    ASSERT_FALSE(s.frames.empty());
    // The scale table's state as the part moves it on after each frame.
    int32_t k = 550, base = 0, front = 1, back = 2;
    int32_t last_t = -1, t0 = -1, t1 = -1, w = 0, x = 0;
    int wraps = 0, sprites = 0, twisted = 0;
    int32_t last_phase = 1;
    for (const RecordedFrame& f : s.frames) {
        const int32_t t = f["t"], phase = f["phase"];
        SCOPED_TRACE(testing::Message() << "phase " << phase << ", t = " << t);
        ASSERT_GE(t, last_t);
        if (phase == 2 && last_phase == 1) t0 = last_t;
        if (phase == 3 && last_phase == 2) t1 = last_t;
        last_phase = phase;
        ASSERT_EQ(f["k"], k);
        ASSERT_EQ(f["front"], front);
        ASSERT_EQ(f["back"], back);
        if (phase == 1) {
            EXPECT_EQ(f["sprite"], 0);
        } else if (phase == 2) {
            if (t <= t0 + 208) w = t - t0;
            if (t <= t0 + 264) x = t - t0;
            EXPECT_EQ(f["w"], w);
            EXPECT_EQ(f["x"], x);
            EXPECT_EQ(f["fb"], t);
            EXPECT_EQ(f["ft"], t);
            const bool sprite = t >= t0 + 364 && t <= t0 + 449;
            EXPECT_EQ(f["sprite"], sprite);
            sprites += sprite;
        } else {
            const int32_t d = t - t1;
            EXPECT_EQ(f["d"], d);
            const auto [fb, ft] = twist(d);
            EXPECT_EQ(f["fb"], t + fb);
            EXPECT_EQ(f["ft"], t + ft);
            EXPECT_EQ(f["w"], w);
            EXPECT_EQ(f["x"], x);
            EXPECT_EQ(f["sprite"], 0);
            twisted += ft != fb;
        }
        // Two entries a tick; past the end, the next pass with the pictures
        // moved on by one.
        last_t = t;
        k = 2 * t - base;
        while (k >= 551) {
            base += 551;
            k -= 551;
            front = front % 3 + 1;
            back = back % 3 + 1;
            ++wraps;
        }
    }
    EXPECT_GE(wraps, 6);  // every picture in front twice
    EXPECT_GT(sprites, 0);
    EXPECT_GT(twisted, 400);
    // The slide and the sprite's window fit before the twist: W and X reach
    // their ends, the last phase-2 frame comes after the window.
    EXPECT_EQ(w, 208);
    EXPECT_EQ(x, 264);
    EXPECT_GT(t1, t0 + 449);
    // The twist ends untwisted before its fade reaches t = 256 (d = 960).
    const int32_t last_d = s.frames.back()["d"];
    EXPECT_GE(last_d, 900);
    EXPECT_LT(last_d, 960);
}

TEST(EndlessZoomRun, FadesInByFourOverSixtyFourTicksAndOutByFourFromD896) {
    const RecordedStep& s = zoom();
    std::vector<int32_t> in;
    int set = 0, out_checked = 0;
    for (const RecordedEvent& e : s.events) {
        ASSERT_LT(e.next_frame, s.frames.size() + 1);
        if (e.key == "palette") {
            const RecordedFrame& f = s.frames[e.next_frame];
            EXPECT_EQ(f["phase"], 1);
            EXPECT_EQ(e.value, 4 * f["t"]);
            if (in.empty() || in.back() != e.value) in.push_back(e.value);
        } else if (e.key == "palette_set") {
            ++set;
            EXPECT_EQ(s.frames[e.next_frame]["phase"], 2);
        } else if (e.key == "fade_out") {
            const RecordedFrame& f = s.frames[e.next_frame];
            EXPECT_EQ(e.value, (f["d"] - 896) * 4);
            ++out_checked;
        }
    }
    std::vector<int32_t> every_tick;
    for (int t = 0; t <= 64; ++t) every_tick.push_back(4 * t);
    EXPECT_EQ(in, every_tick);
    EXPECT_EQ(set, 1);
    // Every twist frame from d = 896 on blends, and none before.
    int from_896 = 0;
    for (const RecordedFrame& f : s.frames) from_896 += f["phase"] == 3 && f["d"] >= 896;
    EXPECT_EQ(out_checked, from_896);
    EXPECT_GT(from_896, 10);
}

TEST(EndlessZoomRun, TheScreenShowsTheZoomWithTheObjectRowsOverIt) {
    zoom();
    ASSERT_GT(g_seen.frames_checked, 20);
    EXPECT_EQ(g_seen.screen_mismatches, 0);
    EXPECT_GT(g_seen.object_pixels, 10'000);
    EXPECT_EQ(g_seen.object_mismatches, 0);
    EXPECT_GT(g_seen.zoom_samples, 10'000);
    EXPECT_EQ(g_seen.zoom_mismatches, 0);
}

}  // namespace
}  // namespace sg
