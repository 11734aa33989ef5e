// Pictures, sprites and frames of the content: exact sizes, the values each
// may hold, what the parts rely on, and identical bytes on every run.
#include <gtest/gtest.h>

#include <set>

#include "content/lens_frames.h"
#include "content/ripple_pictures.h"
#include "content/sprites.h"
#include "parts/interlaced_objects.h"
#include "parts/lens_trail.h"
#include "parts/ripple_logo.h"

namespace sg::content {
namespace {

int rgb(const Palette& p, int i, int c) { return p[size_t(i) * 3 + size_t(c)]; }

TEST(Palettes, AreSixBitWithColourZeroBlack) {
    for (const Palette* p : {&RIPPLE_PALETTE, &INTERLACE_PALETTE, &LENS_PALETTE}) {
        for (uint8_t v : *p) EXPECT_LE(v, 63);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(rgb(*p, 0, c), 0);
    }
}

TEST(Palettes, InterlaceHasItsTellingEntries) {
    const int offsets[7] = {0, 10, 20, 30, 40, 50, 63};
    const int want[3][7][3] = {
        {{0, 0, 0}, {13, 6, 0}, {27, 13, 0}, {41, 21, 1}, {53, 31, 11}, {63, 46, 27}, {63, 63, 54}},
        {{0, 5, 5}, {0, 15, 15}, {0, 25, 25}, {1, 34, 34}, {5, 43, 43}, {33, 54, 54}, {63, 63, 63}},
        {{0, 0, 0}, {10, 0, 10}, {21, 0, 22}, {33, 0, 34}, {46, 0, 47}, {57, 6, 57}, {63, 57, 63}},
    };
    for (int b = 0; b < 3; ++b)
        for (int k = 0; k < 7; ++k)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(rgb(INTERLACE_PALETTE, 64 * b + offsets[k], c), want[b][k][c]) << b << " " << offsets[k];
    // Between them the ramps never step back.
    for (int b = 0; b < 3; ++b)
        for (int i = 1; i < 64; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_GE(rgb(INTERLACE_PALETTE, 64 * b + i, c), rgb(INTERLACE_PALETTE, 64 * b + i - 1, c));
}

TEST(RipplePictures, SizeAndTheRowsTheBandsReach) {
    std::vector<uint8_t> p = make_ripple_pictures();
    ASSERT_EQ(p.size(), 64000u);
    // The logo band reads 28 rows into the second picture: they stay black.
    for (int y = RIPPLE_LOGO_ROWS; y < RIPPLE_LOGO_ROWS + 28; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(p[size_t(y) * 320 + size_t(x)], 0) << x << "," << y;
    // Both pictures have lettering in gold or pale colours, not just haze.
    auto bright = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 320; ++x) n += p[size_t(y) * 320 + size_t(x)] >= 96;
        return n;
    };
    EXPECT_GT(bright(0, RIPPLE_LOGO_ROWS), 2000);
    EXPECT_GT(bright(RIPPLE_LOGO_ROWS, 200), 800);
    // The band's edges fade into colour 0.
    for (int x = 0; x < 320; ++x) EXPECT_EQ(p[size_t(x)], 0);
    EXPECT_EQ(p, make_ripple_pictures());
}

TEST(Sprites, SizesValuesAndDistinctness) {
    std::set<std::vector<uint8_t>> seen;
    for (int n = 0; n < SPRITE_COUNT; ++n) {
        std::vector<uint8_t> s = make_sprite(n);
        const size_t w = size_t(sprite_sizes[size_t(n)].width), h = size_t(sprite_sizes[size_t(n)].height);
        ASSERT_EQ(s.size(), w * h) << SPRITE_NAMES[n];
        int count[4] = {};
        for (uint8_t v : s) {
            ASSERT_LE(v, 3);
            ++count[v];
        }
        // All three colours in use, a real emblem, and a transparent border.
        for (int v = 1; v <= 3; ++v) EXPECT_GT(count[v], 20) << SPRITE_NAMES[n] << " value " << v;
        EXPECT_GT(count[1] + count[2] + count[3], int(w * h / 8)) << SPRITE_NAMES[n];
        for (size_t x = 0; x < w; ++x) EXPECT_EQ(s[x], 0) << SPRITE_NAMES[n];
        EXPECT_TRUE(seen.insert(s).second) << SPRITE_NAMES[n];
        EXPECT_EQ(s, make_sprite(n)) << SPRITE_NAMES[n];
    }
    EXPECT_EQ(sprite_sizes[14].width * sprite_sizes[14].height, 21504);
    EXPECT_THROW(make_sprite(21), std::out_of_range);
}

TEST(LensFrames, EntriesHoldFiveFramesInOrderAndRepeatExactly) {
    std::vector<uint8_t> e1 = make_lens_entry(1);
    ASSERT_EQ(e1.size(), 320000u);
    // Entry 32 + j holds frames 5j .. 5j + 4: frame 6 is entry 33's second.
    std::vector<uint8_t> f6 = make_lens_frames(6, 1);
    ASSERT_EQ(f6.size(), 64000u);
    EXPECT_TRUE(std::equal(f6.begin(), f6.end(), e1.begin() + 64000));
    EXPECT_EQ(e1, make_lens_entry(1));
}

TEST(LensFrames, MoveSmoothlyAndUseTheWholePalette) {
    std::vector<uint8_t> f = make_lens_frames(13, 3);
    auto frame = [&](int k) { return f.begin() + 64000 * k; };
    int changed01 = 0, changed12 = 0;
    std::set<int> used;
    for (int i = 0; i < 64000; ++i) {
        changed01 += frame(0)[i] != frame(1)[i];
        changed12 += frame(1)[i] != frame(2)[i];
        used.insert(frame(1)[i]);
    }
    // The lens turns: part of the picture changes, the still wall does not.
    EXPECT_GT(changed01, 500);
    EXPECT_LT(changed01, 32000);
    EXPECT_GT(changed12, 500);
    // Lapis, gold and stone ramps all appear.
    auto any_in = [&](int lo, int hi) {
        for (int v : used)
            if (v >= lo && v <= hi) return true;
        return false;
    };
    EXPECT_TRUE(any_in(0, 127));
    EXPECT_TRUE(any_in(128, 191));
    EXPECT_TRUE(any_in(192, 255));
}

}  // namespace
}  // namespace sg::content
