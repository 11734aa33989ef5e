// The mix-table builder on the palettes the parts store.
#include <gtest/gtest.h>

#include "content/color.h"
#include "content/mixtable.h"
#include "parts/lens_trail.h"
#include "parts/ripple_logo.h"

namespace sg::content {
namespace {

TEST(MixTable, SymmetricSelfMixingAndNearestToMean) {
    for (MixSpace space : {MixSpace::gamma, MixSpace::linear}) {
        std::vector<uint8_t> t = make_mix_table(LENS_PALETTE, space);
        ASSERT_EQ(t.size(), 65536u);
        for (int c = 0; c < 256; ++c) EXPECT_EQ(t[size_t(c) * 256 + size_t(c)], c);
        for (int h = 0; h < 256; ++h)
            for (int l = 0; l < h; ++l) ASSERT_EQ(t[size_t(h) * 256 + size_t(l)], t[size_t(l) * 256 + size_t(h)]);
        // Every entry is nearest (Oklab) to the mean: spot-check a spread of pairs.
        for (int h = 0; h < 256; h += 7)
            for (int l = 0; l < 256; l += 11) {
                MixTarget m = mix_target(LENS_PALETTE, h, l, space);
                Lab want = srgb_to_oklab({m.r, m.g, m.b});
                double got = oklab_distance_sq(want, palette_oklab(LENS_PALETTE, t[size_t(h) * 256 + size_t(l)]));
                for (int i = 0; i < 256; ++i) ASSERT_LE(got, oklab_distance_sq(want, palette_oklab(LENS_PALETTE, i)) + 1e-15);
            }
    }
}

TEST(MixTable, DuplicateColoursStillMixToThemselves) {
    Palette p{};  // all black: every colour ties with every other
    std::vector<uint8_t> t = make_mix_table(p);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(t[size_t(c) * 256 + size_t(c)], c);
    EXPECT_EQ(t[5 * 256 + 9], 5);  // a tie goes to the lower of the two
    EXPECT_EQ(t[9 * 256 + 5], 5);
}

TEST(MixTable, MixingWithBlackHalvesBrightness) {
    // In gamma space half of each DAC value: the result's lightness is that of
    // the half-bright mean, up to the palette's spacing.
    std::vector<uint8_t> t = make_mix_table(RIPPLE_PALETTE);
    for (int c : {64, 127, 200, 255}) {
        uint8_t half = t[size_t(c) * 256];
        EXPECT_NE(half, 0);
        EXPECT_NE(half, c);
        MixTarget m = mix_target(RIPPLE_PALETTE, c, 0, MixSpace::gamma);
        EXPECT_NEAR(palette_oklab(RIPPLE_PALETTE, half).L, srgb_to_oklab({m.r, m.g, m.b}).L, 0.05) << c;
    }
}

TEST(MixTable, Deterministic) { EXPECT_EQ(make_mix_table(LENS_PALETTE), make_mix_table(LENS_PALETTE)); }

}  // namespace
}  // namespace sg::content
