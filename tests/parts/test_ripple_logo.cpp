// The rippling logo's tables, palette ranges and phase switch.
#include <gtest/gtest.h>

#include <algorithm>

#include "program/memory_map.h"
#include "parts/ripple_logo.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "show/demo.h"
#include "support/quiet_machine.h"
#include "video/vga_services.h"

namespace sg {
namespace {

// A PC in the unchained mode and a Demo with the part's tables at their start.
struct RippleFixture {
    pc::Machine m{test_support::quiet_machine()};
    Demo demo{m};
    RippleLogo r;
    RippleFixture() {
        init_ripple_tables(r);
        set_unchained_mode(m);
    }
};

TEST(RippleLogo, WavesSpanTheirRangesWithTwoPeriods) {
    RippleLogo r;
    init_ripple_tables(r);
    EXPECT_EQ(*std::min_element(r.ripple_dx.begin(), r.ripple_dx.end()), 0);
    EXPECT_EQ(*std::max_element(r.ripple_dx.begin(), r.ripple_dx.end()), 26);
    EXPECT_EQ(*std::min_element(r.ripple_dy.begin(), r.ripple_dy.end()), 0);
    EXPECT_EQ(*std::max_element(r.ripple_dy.begin(), r.ripple_dy.end()), 6400);
    for (std::size_t x = 0; x < 160; ++x) EXPECT_EQ(r.ripple_dx[x], r.ripple_dx[x + 160]) << x;
    for (std::size_t y = 0; y < 100; ++y) EXPECT_EQ(r.ripple_dy[y], r.ripple_dy[y + 100]) << y;
    for (uint16_t dy : r.ripple_dy) EXPECT_EQ(dy % 320, 0);
    // x = 26: sin(2 pi 160/160) = 0 gives the middle; x = 0: 13 + 13 sin(2 pi 134/160).
    EXPECT_EQ(r.ripple_dx[26], 13);
    EXPECT_EQ(r.ripple_dx[0], 2);
    EXPECT_EQ(r.ripple_dy[33], 3200);
}

TEST(RippleLogo, EachOutputPixelShowsTheSourcePixelRightOfAndBelowIt) {
    RippleFixture f;
    auto source = f.m.buffer(WORK_BUFFER_0);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = uint8_t((i * 7 + i / 320) % 251);
    RippleLogo start = f.r;
    ripple_frame(f.m, f.r, 113);
    const auto out = f.m.buffer(WORK_BUFFER_1);
    for (int y : {0, 1, 37, 112}) {
        for (int x : {0, 3, 100, 316, 319}) {
            // After one frame the waves have moved on by 4 columns and 2 rows.
            const std::size_t dx = start.ripple_dx[std::size_t((x + 4) % 320)];
            const std::size_t dy = start.ripple_dy[std::size_t((y + 2) % 200)];
            EXPECT_EQ(out[std::size_t(320 * y + x)], source[std::size_t(320 * y + x) + dx + dy]) << x << "," << y;
        }
    }
    // Rows past the computed ones are left as they were.
    EXPECT_EQ(out[320 * 113], 0);
}

TEST(RippleLogo, PaletteFactorsAtTheEdgesOfEachRange) {
    const struct {
        uint32_t t;
        int factor;
    } cases[] = {
        {0, 0},     {1, 4},     {60, 240},  {61, -1},   {327, -1}, {328, 256}, {344, 128},
        {360, 0},   {361, -1},  {378, -1},  {379, 255}, {400, 255}, {401, -1}, {599, -1},
        {600, 256}, {632, 0},   {633, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ripple_palette_factor(c.t), c.factor) << "t = " << c.t;
}

TEST(RippleLogo, SecondWordReplacesTheLogoAtTheFirstFrameWithTickAtLeast370) {
    RippleFixture f;
    pc::Machine& m = f.m;
    Demo& demo = f.demo;
    auto source = m.buffer(WORK_BUFFER_0);
    std::fill(source.begin(), source.begin() + 320 * 105, uint8_t(0x90));    // the logo
    std::fill(source.begin() + 320 * 105, source.begin() + 64000, uint8_t(0xA5));  // the word

    ripple_part_frame(demo, f.r, 369);
    EXPECT_FALSE(f.r.second_phase);
    EXPECT_EQ(f.r.band.rows, 113);
    // Output row 10 lands on screen line 141 (plane offset 11,280).
    EXPECT_EQ(m.vga().plane_byte(0, 11'280), 0x90);

    ripple_part_frame(demo, f.r, 371);  // no frame fell on 370 itself
    EXPECT_TRUE(f.r.second_phase);
    EXPECT_EQ(f.r.band.rows, 76);
    EXPECT_EQ(f.r.band.plane_bytes, 5'200);
    EXPECT_EQ(f.r.band.screen_offset, 13'440);
    EXPECT_EQ(source[0], 0xA5);              // rows 105.. moved to row 0
    EXPECT_EQ(source[320 * 95], 0x90);       // the rest left as it was
    EXPECT_EQ(m.vga().plane_byte(0, 13'440), 0xA5);  // the narrow band shows the word
    EXPECT_EQ(m.vga().plane_byte(0, 11'280), 0x00);  // the wide band was cleared away

    const uint16_t rows_after = f.r.band.rows;
    ripple_part_frame(demo, f.r, 380);  // the switch happens once
    EXPECT_EQ(f.r.band.rows, rows_after);
}

TEST(RippleLogo, WideBandRowsPastTheComputedOnesStayBlack) {
    RippleFixture f;
    pc::Machine& m = f.m;
    Demo& demo = f.demo;
    auto source = m.buffer(WORK_BUFFER_0);
    std::fill(source.begin(), source.end(), uint8_t(0x90));
    ripple_part_frame(demo, f.r, 100);
    // Output rows 113..119 are shown (screen lines 244..250) but never computed.
    for (int line = 244; line <= 250; ++line)
        for (int p = 0; p < 4; ++p) EXPECT_EQ(m.vga().plane_byte(p, uint16_t(80 * line + 7)), 0) << line;
    EXPECT_EQ(m.vga().plane_byte(0, uint16_t(80 * 243)), 0x90);
}

}  // namespace
}  // namespace sg
