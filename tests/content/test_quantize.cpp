// Palette building, inverse colour map, dithers, noise and lettering.
#include <gtest/gtest.h>

#include <set>

#include "content/color.h"
#include "content/noise.h"
#include "content/quantize.h"
#include "content/rng.h"
#include "content/text.h"
#include "parts/lens_trail.h"

namespace sg::content {
namespace {

TEST(Quantize, WuFindsSeparateClusters) {
    // Four tight clusters of colour: four colours, each near a cluster centre.
    const Rgb centres[4] = {{0.1, 0.1, 0.6}, {0.9, 0.7, 0.2}, {0.5, 0.4, 0.3}, {0.95, 0.95, 0.95}};
    std::vector<Rgb> px;
    Pcg32 rng(5);
    for (int i = 0; i < 4000; ++i) {
        const Rgb& c = centres[i % 4];
        px.push_back({c.x + rng.range(-0.02, 0.02), c.y + rng.range(-0.02, 0.02), c.z + rng.range(-0.02, 0.02)});
    }
    std::vector<Rgb> q = quantize_colors(px, 4);
    ASSERT_EQ(q.size(), 4u);
    for (const Rgb& c : centres) {
        double best = 1e9;
        for (const Rgb& r : q) best = std::min(best, length(r - c));
        EXPECT_LT(best, 0.03);
    }
}

TEST(Quantize, BuildPaletteKeepsTheRestAndDropsDuplicates) {
    Palette base{};
    base[3 * 255] = 63;
    std::vector<Rgb> px(100, Rgb{0.5, 0.5, 0.5});
    Palette p = build_palette(px, 16, 8, base);
    EXPECT_EQ(p[3 * 255], 63);
    EXPECT_EQ(p[3 * 16], 32);  // round(0.5 * 63)
    for (int i = 17; i < 24; ++i) EXPECT_EQ(p[size_t(i) * 3], 0) << i;  // one colour only
}

TEST(Quantize, InverseMapMatchesABruteForceSearch) {
    InverseMap map(LENS_PALETTE, 64, 191);
    Pcg32 rng(9);
    for (int k = 0; k < 3000; ++k) {
        int r = int(rng.below(64)), g = int(rng.below(64)), b = int(rng.below(64));
        uint8_t c[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
        Lab p = srgb_to_oklab(dac_to_srgb(c));
        int best = 64;
        for (int i = 64; i <= 191; ++i)
            if (oklab_distance_sq(p, palette_oklab(LENS_PALETTE, i)) <
                oklab_distance_sq(p, palette_oklab(LENS_PALETTE, best)))
                best = i;
        ASSERT_EQ(map.at6(r, g, b), best) << r << "," << g << "," << b;
    }
}

TEST(Dither, BayerIsAPermutationAndOrderedDitherIsPositional) {
    std::set<double> values;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) values.insert(bayer16(x, y));
    EXPECT_EQ(values.size(), 256u);
    EXPECT_EQ(bayer16(3, 5), bayer16(3 + 16, 5 + 32));

    InverseMap map(LENS_PALETTE);
    std::vector<Rgb> flat(64 * 16, Rgb{0.3, 0.35, 0.6});
    std::vector<uint8_t> a = dither_ordered(flat, 64, 16, map, 0.03);
    std::set<uint8_t> used(a.begin(), a.end());
    EXPECT_GE(used.size(), 2u);  // a colour between entries is made of two
    for (int x = 0; x < 48; ++x) EXPECT_EQ(a[size_t(x)], a[size_t(x) + 16]);  // same threshold, same index
}

TEST(Dither, FloydSteinbergKeepsTheMeanColour) {
    Palette p{};
    p[3 * 1] = p[3 * 1 + 1] = p[3 * 1 + 2] = 63;  // black and white only
    InverseMap map(p, 0, 1);
    std::vector<Rgb> grey(64 * 64, Rgb{0.25, 0.25, 0.25});
    std::vector<uint8_t> d = dither_floyd_steinberg(grey, 64, 64, map);
    int white = 0;
    for (uint8_t v : d) white += v;
    EXPECT_NEAR(white / 4096.0, 0.25, 0.02);
}

TEST(Noise, DeterministicBoundedAndPeriodic) {
    for (int i = 0; i < 200; ++i) {
        Vec2 p{i * 0.37, i * 0.11};
        double v = fbm(p, 3, 5);
        EXPECT_EQ(v, fbm(p, 3, 5));
        EXPECT_LE(std::fabs(v), 1.5);
        EXPECT_NEAR(fbm(p, 3, 4, 0.5, 8), fbm(p + Vec2{8, 16}, 3, 4, 0.5, 8), 1e-12);
        Worley w = worley(p, 2, 1.0, 4);
        EXPECT_LE(w.f1, w.f2);
        EXPECT_GE(w.border, -1e-9);
        // A period for each axis: the noise repeats after 8 cells across
        // and 24 down, and not after 8 down.
        EXPECT_NEAR(fbm(p, 3, 4, 0.5, 8, 24), fbm(p + Vec2{8, 24}, 3, 4, 0.5, 8, 24), 1e-12);
        EXPECT_NEAR(worley(p, 2, 1.0, 8, 24).f1, worley(p + Vec2{16, 48}, 2, 1.0, 8, 24).f1, 1e-9);
    }
    EXPECT_NE(fbm({1.3, 2.7}, 3, 4, 0.5, 8, 24), fbm({1.3, 10.7}, 3, 4, 0.5, 8, 24));
    EXPECT_NE(fbm({1.3, 2.7}, 3, 4), fbm({1.3, 2.7}, 4, 4));
}

TEST(Lettering, RendersTheFontAndMeasuresDistance) {
    TextStyle style;
    style.em_pixels = 40;
    Coverage c = render_text(LETTERING_FONT, "SAND", style, 4);
    ASSERT_GT(c.width, 60);
    ASSERT_GT(c.height, 20);
    std::vector<float> sd = signed_distance(c);
    float inside = 0, outside = 0;
    for (size_t i = 0; i < sd.size(); ++i) {
        if (c.alpha[i] > 0.99f) inside = std::min(inside, sd[i]);
        if (c.alpha[i] == 0.0f) outside = std::max(outside, sd[i]);
    }
    EXPECT_LT(inside, -1.0f);
    EXPECT_GT(outside, 3.0f);
    EXPECT_EQ(sd[0], outside > 0 ? sd[0] : 0);  // the corner is outside the ink
    EXPECT_GT(sd[0], 0);
    EXPECT_EQ(render_text("/nonexistent.otf", "SAND", style, 4).width, 0);
}

}  // namespace
}  // namespace sg::content
