// The credits scroll as it runs at the end of the built show: each frame's
// phase, blend factor and rows against the part's rules, one retrace per
// frame, the cues between the phases, the composed text bitmap, the last
// frame of the roll, and the screen left as it was through the fade-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "program/memory_map.h"
#include "parts/credits_scroll.h"
#include "parts/run_sequence.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "show/demo.h"
#include "support/show_recorder.h"

namespace sg {
namespace {

using test_support::RecordedEvent;
using test_support::RecordedFrame;
using test_support::RecordedStep;

int credits_step() {
    for (const RunStep& s : run_sequence())
        if (s.name == "credits scroll") return s.step;
    return -1;
}

using Plane = std::vector<uint8_t>;

Plane plane_of(const Demo& demo, int p) {
    const auto vram = demo.m.vga().memory();
    Plane out(CREDITS_PLANE_BYTES);
    for (uint32_t i = 0; i < CREDITS_PLANE_BYTES; ++i) out[i] = vram[4 * i + uint32_t(p)];
    return out;
}

// What the hooks saw of the machine at some of the part's frames.
struct Seen {
    std::vector<uint8_t> bitmap;            // the text bitmap at the first frame of the roll
    std::array<Plane, 4> first_fade_in;     // the planes at the first frame
    std::array<Plane, 4> last_roll;         // at the last frame of the roll
    std::array<Plane, 4> last_fade_out;     // at the last frame of the fade-out
    std::array<uint8_t, 3> grey_after_fade_in{}, blue_after_fade_in{};
    bool dac_black_at_end = false;
};
Seen g_seen;

const bool hooked = test_support::add_frame_hook([](const Demo& demo, const RecordedFrame& f, std::size_t) {
    if (f.step != credits_step()) return;
    const int phase = f["phase"], k = f["k"];
    auto planes = [&] {
        std::array<Plane, 4> out;
        for (int p = 0; p < 4; ++p) out[size_t(p)] = plane_of(demo, p);
        return out;
    };
    if (phase == CREDITS_FADE_IN && k == 0) g_seen.first_fade_in = planes();
    if (phase == CREDITS_FADE_IN && k == CREDITS_FADE_IN_STEPS - 1) {
        g_seen.grey_after_fade_in = demo.m.vga().dac(56);
        g_seen.blue_after_fade_in = demo.m.vga().dac(1);
    }
    if (phase == CREDITS_ROLL_IN && k == 0) {
        const auto bytes = demo.m.ram(pc::Machine::paragraph_linear(TEXT_BITMAP_PARAGRAPH), STAGING_AREA_BYTES);
        g_seen.bitmap.assign(bytes.begin(), bytes.end());
    }
    if (phase == CREDITS_ROLL && k == int(CREDITS_ROLL_FRAMES) - 1) g_seen.last_roll = planes();
    if (phase == CREDITS_FADE_OUT && k == CREDITS_FADE_OUT_STEPS - 1) {
        g_seen.last_fade_out = planes();
        bool black = true;
        for (int i = 0; i < 256; ++i)
            for (uint8_t c : demo.m.vga().dac(i)) black = black && c == 0;
        g_seen.dac_black_at_end = black;
    }
});

const RecordedStep& credits() {
    const auto& show = test_support::shared_show(int(run_sequence().size()));
    const RecordedStep* s = show.step(credits_step());
    if (!s) {
        ADD_FAILURE() << "no credits step";
        static const RecordedStep none;
        return none;
    }
    return *s;
}

bool row_has_ink(const std::vector<uint8_t>& bitmap, uint32_t row) {
    return std::any_of(bitmap.begin() + row * CREDITS_ROW_BYTES, bitmap.begin() + (row + 1) * CREDITS_ROW_BYTES,
                       [](uint8_t b) { return b != 0; });
}

TEST(CreditsScrollRun, TheLastStepOfTheShow) {
    const auto& show = test_support::shared_show(int(run_sequence().size()));
    ASSERT_FALSE(show.steps.empty());
    EXPECT_EQ(show.steps.back().name, "credits scroll");
    EXPECT_EQ(show.status, 0);
}

// The phases in order, with each phase's parameters in each of its frames.
TEST(CreditsScrollRun, EveryFrameFollowsItsPhase) {
    const RecordedStep& s = credits();
    const struct {
        CreditsPhase phase;
        uint32_t frames;
    } phases[] = {{CREDITS_FADE_IN, 255}, {CREDITS_ROLL_IN, 240}, {CREDITS_ROLL, 1800}, {CREDITS_FADE_OUT, 127}};
    ASSERT_EQ(s.frames.size(), 255u + 240 + 1800 + 127);
    std::size_t i = 0;
    for (const auto& p : phases)
        for (uint32_t k = 0; k < p.frames; ++k, ++i) {
            const RecordedFrame& f = s.frames[i];
            SCOPED_TRACE(testing::Message() << "phase " << p.phase << ", k = " << k);
            ASSERT_EQ(f["phase"], p.phase);
            ASSERT_EQ(f["k"], int32_t(k));
            switch (p.phase) {
            case CREDITS_FADE_IN:
                ASSERT_EQ(f["factor"], int32_t(k));  // 0, 1, ... 254
                ASSERT_EQ(f["rows"], 0);
                break;
            case CREDITS_ROLL_IN:
                ASSERT_EQ(f["factor"], -1);
                ASSERT_EQ(f["top"], int32_t(480 - 2 * k));  // the text's top rises from the bottom edge to row 2
                ASSERT_EQ(f["first_row"], 0);
                ASSERT_EQ(f["rows"], int32_t(2 * k));
                break;
            case CREDITS_ROLL:
                ASSERT_EQ(f["factor"], -1);
                ASSERT_EQ(f["top"], 0);
                ASSERT_EQ(f["first_row"], int32_t(2 * k));
                ASSERT_EQ(f["rows"], 480);
                break;
            case CREDITS_FADE_OUT:
                ASSERT_EQ(f["factor"], int32_t(254 - 2 * k));  // 254, 252, ... 2
                ASSERT_EQ(f["rows"], 0);
                break;
            }
        }
    EXPECT_EQ(s.frames[255 + 240 + 1799]["first_row"], 3598);
}

// The roll starts once the song reaches entry 30 and the fade-out once it
// reaches entry 40; in between every frame takes one retrace.
TEST(CreditsScrollRun, CuesBetweenThePhasesAndOneRetraceAFrame) {
    const RecordedStep& s = credits();
    std::vector<std::pair<int32_t, std::size_t>> cues;
    for (const RecordedEvent& e : s.events)
        if (e.key == "cue") cues.emplace_back(e.value, e.next_frame);
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0], std::make_pair(int32_t(CREDITS_ROLL_START_CUE), std::size_t(255)));
    EXPECT_EQ(cues[1], std::make_pair(int32_t(CREDITS_FADE_OUT_CUE), std::size_t(255 + 240 + 1800)));
    ASSERT_EQ(s.frames.size(), 2422u);
    EXPECT_GE(s.frames[255].position, CREDITS_ROLL_START_CUE);
    EXPECT_LT(s.frames[2294].position, CREDITS_FADE_OUT_CUE);
    EXPECT_GE(s.frames[2295].position, CREDITS_FADE_OUT_CUE);

    // Mode 12h: 800 clocks of 25.175 MHz a line, 525 lines a frame. A frame
    // is logged once its work after the retrace is done, which the music's
    // interrupts may lengthen a little. Now and then the timer's handler runs
    // through a whole retrace pulse (two lines long) and the wait catches the
    // next one; a copy that did not fit in a retrace period would make that
    // every frame.
    const double retrace_pit_clocks = 800.0 * 525 / 25'175'000 * pc::PIT_INPUT_HZ;
    int doubled = 0;
    for (std::size_t i = 1; i < s.frames.size(); ++i) {
        if (i == 255 || i == 2295) continue;  // across a cue
        const double apart = double(s.frames[i].time - s.frames[i - 1].time);
        const double periods = std::round(apart / retrace_pit_clocks);
        ASSERT_NEAR(apart, periods * retrace_pit_clocks, retrace_pit_clocks / 8) << "frame " << i;
        ASSERT_GE(periods, 1) << "frame " << i;
        ASSERT_LE(periods, 2) << "frame " << i;
        doubled += periods == 2;
    }
    EXPECT_LT(doubled, 25);
}

// Line n's top at row 68 (n - 1), an empty line taking its 68 rows, rows 66
// and 67 of every line and everything below the last line empty.
TEST(CreditsScrollRun, TheTextBitmapHasEachLineAtItsRows) {
    credits();
    const std::vector<uint8_t>& bitmap = g_seen.bitmap;
    ASSERT_EQ(bitmap.size(), STAGING_AREA_BYTES);
    uint32_t position = 0;
    for (uint32_t n = 1; n <= CREDITS_LINES; ++n) {
        const uint32_t end = uint32_t(CREDITS_TEXT.find('\r', position));
        const bool empty = end == position;
        position = end + 2;
        const uint32_t top = 68 * (n - 1);
        SCOPED_TRACE(testing::Message() << "line " << n);
        bool ink = false;
        for (uint32_t r = 0; r < 66; ++r) ink = ink || row_has_ink(bitmap, top + r);
        EXPECT_EQ(ink, !empty);
        EXPECT_FALSE(row_has_ink(bitmap, top + 66));
        EXPECT_FALSE(row_has_ink(bitmap, top + 67));
        if (!empty) {
            EXPECT_FALSE(row_has_ink(bitmap, top)) << "the glyphs' own first row is empty";
            EXPECT_TRUE(row_has_ink(bitmap, top + 1));
        }
    }
    for (uint32_t r = 68 * CREDITS_LINES; r < TEXT_BITMAP_ROWS; ++r) ASSERT_FALSE(row_has_ink(bitmap, r)) << r;
    // Line 3 stands two lines below line 1, past the empty line 2.
    EXPECT_TRUE(row_has_ink(bitmap, 136 + 1));
}

TEST(CreditsScrollRun, TheLastFrameShowsBitmapRows3598To4077WithTheLastWordsAtRow210) {
    credits();
    const Plane& text = g_seen.last_roll[3];
    ASSERT_EQ(text.size(), CREDITS_PLANE_BYTES);
    ASSERT_EQ(g_seen.bitmap.size(), STAGING_AREA_BYTES);
    for (uint32_t row = 0; row < 480; ++row)
        ASSERT_TRUE(std::equal(text.begin() + row * 80, text.begin() + (row + 1) * 80,
                               g_seen.bitmap.begin() + (3598 + row) * 80))
            << "screen row " << row;
    // Line 57 from screen row 210: its glyphs' ink from row 211; nothing
    // above it down from line 53 (the empty lines 54..56), nothing below.
    for (uint32_t row = 0; row < 480; ++row)
        EXPECT_EQ(row_has_ink(text, row), row >= 211 && row < 210 + 60) << "screen row " << row;
    // Plane 2 is never written.
    EXPECT_EQ(g_seen.last_roll[2], Plane(CREDITS_PLANE_BYTES, 0));
}

TEST(CreditsScrollRun, NothingIsClearedAfterTheRoll) {
    const RecordedStep& s = credits();
    ASSERT_FALSE(g_seen.last_fade_out[3].empty());
    // The picture's planes as they were loaded, the text as the roll left it,
    // to the fade-out's last frame and to the end of the step.
    for (int p : {0, 1}) {
        EXPECT_EQ(g_seen.last_fade_out[size_t(p)], g_seen.first_fade_in[size_t(p)]) << p;
        EXPECT_EQ(g_seen.last_roll[size_t(p)], g_seen.first_fade_in[size_t(p)]) << p;
    }
    EXPECT_NE(g_seen.first_fade_in[0], Plane(CREDITS_PLANE_BYTES, 0));
    EXPECT_NE(g_seen.first_fade_in[1], Plane(CREDITS_PLANE_BYTES, 0));
    EXPECT_EQ(g_seen.first_fade_in[3], Plane(CREDITS_PLANE_BYTES, 0));
    EXPECT_EQ(g_seen.last_fade_out[3], g_seen.last_roll[3]);
    EXPECT_FALSE(s.planes_clear_at_end);
    // The fade-in's last step at factor 254 of the picture palette (60 and 31
    // scaled by 254/256, rounded down); the fade-out's last at factor 2,
    // which rounds every component down to 0.
    EXPECT_EQ(g_seen.grey_after_fade_in, (std::array<uint8_t, 3>{59, 59, 59}));
    EXPECT_EQ(g_seen.blue_after_fade_in, (std::array<uint8_t, 3>{0, 0, 30}));
    EXPECT_TRUE(g_seen.dac_black_at_end);
}

}  // namespace
}  // namespace sg
