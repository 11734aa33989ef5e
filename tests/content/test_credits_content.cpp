// The credits picture's entries: two bit planes of one four-colour picture,
// and the picture's colours where its scene puts them.
#include <gtest/gtest.h>

#include <array>

#include "content/credits_content.h"
#include "content/entries.h"
#include "parts/credits_scroll.h"

namespace sg::content {
namespace {

constexpr int W = CREDITS_PICTURE_WIDTH;

TEST(CreditsPicture, TheTwoEntriesAreTheBitsOfOnePicture) {
    const std::vector<uint8_t> picture = credits_picture();
    const std::vector<uint8_t> plane0 = make_entry(Entry::credits_plane_0), plane1 = make_entry(Entry::credits_plane_1);
    ASSERT_EQ(picture.size(), size_t(W) * CREDITS_PICTURE_HEIGHT);
    std::array<int, 4> count{};
    for (size_t i = 0; i < picture.size(); ++i) {
        ASSERT_LT(picture[i], 4) << i;
        ++count[picture[i]];
        const int b0 = (plane0[i / 8] >> (7 - i % 8)) & 1, b1 = (plane1[i / 8] >> (7 - i % 8)) & 1;
        ASSERT_EQ(b0 + 2 * b1, picture[i]) << i;
    }
    for (int c = 0; c < 4; ++c) EXPECT_GT(count[size_t(c)], 1000) << "colour " << c;
}

// Black above, the glow blue behind the far ridge, the moon in the bright
// blue, the dunes mostly dark.
TEST(CreditsPicture, TheSceneDarkensUpwardsFromTheGlowingHorizon) {
    const std::vector<uint8_t> picture = credits_picture();
    auto share = [&](int x0, int y0, int x1, int y1, uint8_t colour) {
        int n = 0, all = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++all) n += picture[size_t(y) * W + size_t(x)] == colour;
        return double(n) / all;
    };
    EXPECT_GT(share(360, 0, 460, 40, CREDITS_BLACK), 0.85);          // the zenith
    EXPECT_GT(share(500, 300, 640, 330, CREDITS_GLOW_BLUE), 0.6);    // the glow right of the monuments
    EXPECT_GT(share(485, 100, 492, 110, CREDITS_BRIGHT_BLUE), 0.9);  // the moon's lit limb
    EXPECT_LT(share(0, 440, 640, 480, CREDITS_GLOW_BLUE), 0.1);      // the near dunes
    // The great pyramid: its face towards the moon lit, the other dark.
    EXPECT_GT(share(215, 320, 235, 340, CREDITS_DEEP_BLUE), 0.5);
    EXPECT_GT(share(165, 320, 185, 340, CREDITS_BLACK), 0.8);
}

}  // namespace
}  // namespace sg::content
