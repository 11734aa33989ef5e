// The endless zoom's pieces on their own, on a fresh PC: the scale table and
// the sine table by their recipes, the transparent texel, the table's wrap
// moving the pictures on without a jump in the view, the object rows from a
// frame store of known frames, and the twist's ranges at their boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "program/memory_map.h"
#include "parts/endless_zoom.h"
#include "pc/machine.h"
#include "show/frame_store.h"
#include "support/flat_real_mode.h"
#include "support/quiet_machine.h"

namespace sg {
namespace {

TEST(ZoomTables, TheScaleTableRunsFrom11D1EB8To121F9In551Steps) {
    ASSERT_EQ(zoom_scale_table.size(), 551u);
    EXPECT_EQ(zoom_scale_table.front(), 0x11D1EB8u);
    EXPECT_EQ(zoom_scale_table.back(), 0x121F9u);
    uint64_t s = 0x1200000;
    for (uint32_t e : zoom_scale_table) {
        s = s * 198 / 200;
        ASSERT_EQ(e, s);
        ASSERT_GE(e, 0x12000u);
    }
    EXPECT_LT(s * 198 / 200, 0x12000u);  // the next would fall below s0 / 256
    // Each sine is the rounded 32767 sin.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(zoom_sine[size_t(i)], std::lround(32767.0 * std::sin(2 * M_PI * i / 4096.0))) << i;
}

TEST(ZoomStep, TurnsOnceIn512TicksWithFlooredSteps) {
    const struct {
        uint32_t scale, t;
        int32_t a, b;
    } cases[] = {
        {0x1200000, 0, 0, 36862},      // 32767 x 1.125 = 36862.9, floored
        {0x1200000, 128, 36862, 0},    // a quarter turn
        {0x1200000, 256, 0, -36863},   // half a turn: the negative product floors down
        {0x1200000, 512, 0, 36862},    // a whole turn
        {0x121F9, 384, -145, 0},       // -32767 x 0x121F9 / 2^24 = -144.2, floored
    };
    for (const auto& c : cases) {
        const ZoomPixelStep s = zoom_step(c.scale, c.t);
        EXPECT_EQ(s.a, c.a) << c.t;
        EXPECT_EQ(s.b, c.b) << c.t;
    }
}

// A PC with the three picture buffers, the frame and a frame store.
class ZoomOnThePc : public ::testing::Test {
protected:
    static constexpr uint32_t FRAME_STORE = 0x110000;
    void SetUp() override { test_support::enter_flat_real_mode(m); }
    std::span<uint8_t, 65536> picture(int i) { return m.buffer(ZOOM_PICTURES[size_t(i)]); }
    std::span<uint8_t, 65536> frame() { return m.buffer(ZOOM_FRAME); }
    pc::Machine m{test_support::quiet_machine()};
};

TEST_F(ZoomOnThePc, OnlyColourZeroShowsTheBackPictureAtTheFractionBits) {
    // Front: colour 0x29 everywhere, with a row of test texels; back: each
    // texel its own column number + 1 (so the column it was read from shows).
    auto front = picture(0), back = picture(1);
    std::fill(front.begin(), front.end(), uint8_t(0x29));
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) back[size_t(v * 256 + u)] = uint8_t(u == 255 ? 1 : u + 1);
    // One texel a pixel plus 1/64: the fraction byte of u steps by 4 a pixel.
    const ZoomPixelStep step{0x10400, 0};
    // Pixel (x, 100) reads front texel (128 + (x - 100) (1 + 1/64), 128) in
    // u and the back at u's bits 8..15.
    const struct {
        uint8_t front_colour;
        bool shows_back;
    } cases[] = {{0, true}, {1, false}, {0x29, false}, {255, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.front_colour));
        for (int u = 0; u < 256; ++u) front[size_t(128 * 256 + u)] = c.front_colour;
        draw_zoom(m, ZOOM_PICTURES[0], ZOOM_PICTURES[1], step);
        for (int x = 0; x < 320; ++x) {
            const uint32_t u = 0x80808080u + uint32_t(x - 100) * 0x10400u;
            const uint8_t fraction = uint8_t(u >> 8);
            const uint8_t want = c.shows_back ? uint8_t(fraction == 255 ? 1 : fraction + 1) : c.front_colour;
            ASSERT_EQ(frame()[size_t(100 * 320 + x)], want) << x;
        }
        // The rows above and below sample other front rows: never the back.
        EXPECT_EQ(frame()[99 * 320 + 160], 0x29);
        EXPECT_EQ(frame()[101 * 320 + 160], 0x29);
    }
}

// The texel each pixel reads, at the frame's corners and round its centre,
// for a straight step and a turned one: golden values, fixed after looking
// (the view is centred on texel (80h, 80h) and moves by (a, b) along a row
// and by (-b, a) down a column).
TEST_F(ZoomOnThePc, EachPixelReadsTheTexelOfTheGoldenTable) {
    const struct {
        ZoomPixelStep step;
        int x, y;
        uint8_t u, v;
    } cases[] = {
        {{0x10400, 0}, 0, 0, 26, 26},      {{0x10400, 0}, 319, 0, 94, 26},     {{0x10400, 0}, 0, 199, 26, 229},
        {{0x10400, 0}, 319, 199, 94, 229}, {{0x10400, 0}, 100, 100, 128, 128}, {{0x10400, 0}, 101, 100, 129, 128},
        {{0x10400, 0}, 160, 100, 189, 128},
        {{36862, -20000}, 0, 0, 41, 121},     {{36862, -20000}, 319, 0, 221, 23},
        {{36862, -20000}, 0, 199, 102, 233},  {{36862, -20000}, 319, 199, 25, 135},
        {{36862, -20000}, 100, 100, 128, 146}, {{36862, -20000}, 101, 100, 129, 146},
        {{36862, -20000}, 160, 100, 162, 128},
    };
    // The front picture as its column, then as its row: no texel is 0 where
    // these pixels read, so the back never shows.
    auto front = picture(0);
    for (const bool rows : {false, true}) {
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u) front[size_t(v * 256 + u)] = uint8_t(rows ? v : u);
        for (const auto& c : cases) {
            draw_zoom(m, ZOOM_PICTURES[0], ZOOM_PICTURES[1], c.step);
            EXPECT_EQ(frame()[size_t(c.y * 320 + c.x)], rows ? c.v : c.u)
                << "step (" << c.step.a << ", " << c.step.b << ") at (" << c.x << ", " << c.y << ")";
        }
    }
}

// Every pixel against the rule itself, close in (where whole tiles lie in
// one front texel, opaque or transparent) and farther out, straight and
// turned: pixel (x, y) samples u = 80808080h + (x - 100) a - (y - 100) b
// and v = 80808080h + (x - 160) b + (y - 100) a; the front's texel at bits
// 16..23 unless it is 0, the back's at bits 8..15 where it is.
TEST_F(ZoomOnThePc, EveryPixelFollowsTheRuleCloseInAndFarOut) {
    auto front = picture(0), back = picture(1);
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t u = 0; u < 256; ++u) {
            front[v * 256 + u] = (u + v) % 3 == 0 ? 0 : uint8_t(1 + (u * 7 + v) % 255);
            back[v * 256 + u] = uint8_t(u ^ (v * 3));
        }
    const ZoomPixelStep steps[] = {
        {145, 0},     {0, -145},   {-100, 105}, {300, 40},     {-40, -300},
        {1000, -700}, {4000, 250}, {0x10400, 0}, {36862, -20000}, {-36863, 1},
    };
    for (const ZoomPixelStep& step : steps) {
        draw_zoom(m, ZOOM_PICTURES[0], ZOOM_PICTURES[1], step);
        const uint32_t a = uint32_t(step.a), b = uint32_t(step.b);
        for (uint32_t y = 0; y < 200; ++y)
            for (uint32_t x = 0; x < 320; ++x) {
                const uint32_t u = ZOOM_CENTRE + (x - 100) * a - (y - 100) * b;
                const uint32_t v = ZOOM_CENTRE + (x - 160) * b + (y - 100) * a;
                const uint8_t in_front = front[(v >> 16 & 0xFF) << 8 | (u >> 16 & 0xFF)];
                const uint8_t want = in_front != 0 ? in_front : back[(v >> 8 & 0xFF) << 8 | (u >> 8 & 0xFF)];
                ASSERT_EQ(frame()[y * 320 + x], want)
                    << "step (" << step.a << ", " << step.b << ") at (" << x << ", " << y << ")";
            }
    }
}

TEST_F(ZoomOnThePc, TheTableStepsTwiceATickAndWrapsWithThePictures) {
    ZoomState z;
    EXPECT_EQ(z.k, 550);
    EXPECT_EQ(z.scale, 0x121F9u);
    EXPECT_EQ(z.front, 0);
    EXPECT_EQ(z.back, 1);
    const struct {
        uint32_t t;
        int k;
        uint32_t base;
        int front, back;
    } steps[] = {
        {0, 0, 0, 0, 1},       {1, 2, 0, 0, 1},      {275, 550, 0, 0, 1},  // the end of the first pass
        {276, 1, 551, 1, 2},   {300, 49, 551, 1, 2}, {551, 0, 1102, 2, 0},
        {826, 550, 1102, 2, 0}, {827, 1, 1653, 0, 1},
        // A frame 600 ticks after the last moves on two passes at once.
        {1427, 99, 2755, 2, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.t);
        advance_zoom_table(z, s.t);
        EXPECT_EQ(z.k, s.k);
        EXPECT_EQ(z.base, s.base);
        EXPECT_EQ(z.front, s.front);
        EXPECT_EQ(z.back, s.back);
        EXPECT_EQ(z.scale, zoom_scale_table[size_t(s.k)]);
    }
}

TEST_F(ZoomOnThePc, TheWrapShowsTheSameViewWithTheInnerPictureInFront) {
    // Picture 1: one colour and its transparent texel; picture 2: its
    // column, halved, in every texel (a smooth ramp across); picture 3: one
    // other colour.
    auto p1 = picture(0), p2 = picture(1), p3 = picture(2);
    std::fill(p1.begin(), p1.end(), uint8_t(200));
    p1[128 * 256 + 128] = 0;
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) p2[size_t(v * 256 + u)] = uint8_t(u / 2 + 1);
    std::fill(p3.begin(), p3.end(), uint8_t(250));

    ZoomState z;
    render_zoom_frame(m, z, 275);  // pass 1 ends: k = 550
    render_zoom_frame(m, z, 276);  // drawn with s551, then the wrap
    ASSERT_EQ(z.front, 1);
    const std::vector<uint8_t> before(frame().begin(), frame().begin() + 64000);
    render_zoom_frame(m, z, 277);  // picture 2 in front at about s0
    int compared = 0, close = 0;
    for (size_t i = 0; i < 64000; ++i) {
        if (before[i] == 200) continue;  // picture 1 round the hole
        ++compared;
        close += std::abs(int(frame()[i]) - int(before[i])) <= 3;
    }
    EXPECT_GT(compared, 40'000);  // most of the screen was inside the hole
    EXPECT_GT(close, compared * 99 / 100);
    // Picture 3 is now seen only through picture 2's colour 0: none here.
    EXPECT_EQ(std::count(frame().begin(), frame().begin() + 64000, uint8_t(250)), 0);
}

TEST_F(ZoomOnThePc, ObjectRowsComeFromOneFrameWhenUntwistedAndSkipColourZero) {
    // Frame f: every byte f + 1, but every seventh column transparent.
    auto store = m.ram(FRAME_STORE, RENDERED_FRAME_BYTES * RENDERED_FRAME_COUNT);
    for (uint32_t f = 0; f < 64; ++f)
        for (uint32_t i = 0; i < RENDERED_FRAME_BYTES; ++i)
            store[f * RENDERED_FRAME_BYTES + i] = (i % 208) % 7 == 3 ? 0 : uint8_t(f + 1);
    const struct {
        uint32_t fb, w, x;
    } cases[] = {{10, 208, 264}, {1027, 100, 100}, {300, 208, 208}, {44, 0, 0}, {44, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fb << " " << c.w << " " << c.x);
        std::fill(frame().begin(), frame().end(), uint8_t(0xEE));
        draw_object_rows(m, FRAME_STORE, c.fb, c.fb, c.w, c.x);
        const uint8_t want = uint8_t((c.fb / 4) % 64 + 1);
        for (uint32_t y = 0; y < 200; ++y)
            for (uint32_t col = 0; col < 320; ++col) {
                const uint32_t first = 320 - c.x;
                const bool covered = y < 199 && c.w > 0 && col >= first && col < first + c.w;
                const bool clear = covered && (col - first) % 7 == 3;
                ASSERT_EQ(frame()[y * 320 + col], covered && !clear ? want : 0xEE) << col << "," << y;
            }
    }
}

TEST_F(ZoomOnThePc, ATwistAdvancesTheFrameFromTheBottomRowToTheTop) {
    auto store = m.ram(FRAME_STORE, RENDERED_FRAME_BYTES * RENDERED_FRAME_COUNT);
    for (uint32_t f = 0; f < 64; ++f)
        std::fill_n(store.begin() + f * RENDERED_FRAME_BYTES, RENDERED_FRAME_BYTES, uint8_t(f + 1));
    // 252 ticks of twist: 63 frames over the 199 rows; from position 1000
    // (frame 250 mod 64 = 58) the frames wrap past 63 to 0.
    for (uint32_t fb : {0u, 1000u}) {
        SCOPED_TRACE(fb);
        draw_object_rows(m, FRAME_STORE, fb, fb + 252, 208, 264);
        const uint32_t step = 252 * 65536 / 200;
        for (uint32_t r = 1; r <= 199; ++r) {
            const uint32_t f = ((fb << 16) + (200 - r) * step) >> 18 & 63;
            ASSERT_EQ(frame()[(r - 1) * 320 + 56], f + 1) << r;
        }
        const uint32_t bottom = frame()[198 * 320 + 56] - 1u, top = frame()[0 * 320 + 56] - 1u;
        EXPECT_EQ(bottom, (fb / 4) % 64);
        EXPECT_EQ((top - bottom) & 63, 62u);  // 63 frames, less the last step's rounding
    }
}

TEST(ZoomTwist, EachRangeStartsAtItsBoundary) {
    const uint32_t t = 5000;
    const struct {
        uint32_t d;
        uint32_t fb, ft;  // less t
    } cases[] = {
        {0, 0, 0},       {63, 0, 63},     {64, 0, 64},     {127, 63, 64},   {128, 64, 64},
        {255, 64, 191},  {256, 64, 192},  {383, 191, 192}, {384, 192, 192}, {639, 192, 447},
        {640, 192, 448}, {895, 447, 448}, {896, 448, 448}, {954, 448, 448},
    };
    for (const auto& c : cases) {
        const ObjectFrames f = twist_frames(t + c.d, c.d);
        EXPECT_EQ(f.fb, t + c.d + c.fb) << c.d;
        EXPECT_EQ(f.ft, t + c.d + c.ft) << c.d;
    }
}

}  // namespace
}  // namespace sg
