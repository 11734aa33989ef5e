// The blended object's pieces on their own, on a fresh PC: the closing
// picture's two halves at every stage of their slide, and its palettes.
#include <gtest/gtest.h>

#include <algorithm>

#include "program/memory_map.h"
#include "parts/blended_object.h"
#include "pc/machine.h"
#include "show/frame_store.h"
#include "support/flat_real_mode.h"
#include "support/quiet_machine.h"

namespace sg {
namespace {

class DoorsOnThePc : public ::testing::Test {
protected:
    static constexpr uint32_t FRAME_STORE = 0x110000;
    void SetUp() override {
        test_support::enter_flat_real_mode(m);
        // The closing picture: row r all r + 1.
        auto picture = m.ram(FRAME_STORE + XMS_PICTURE, 65'536);
        for (uint32_t r = 0; r < 200; ++r) std::fill_n(picture.begin() + 320 * r, 320, uint8_t(r + 1));
    }
    // The frame's row y, if all one colour; -1 otherwise.
    int row_colour(uint32_t y) {
        const auto f = m.buffer(BLENDED_FRAME);
        const uint8_t c = f[320 * y];
        for (uint32_t x = 1; x < 320; ++x)
            if (f[320 * y + x] != c) return -1;
        return c;
    }
    pc::Machine m{test_support::quiet_machine()};
};

TEST_F(DoorsOnThePc, TheHalvesSlideInFromTheEdgesAndMeetAtZero) {
    for (uint32_t n : {100u, 99u, 63u, 1u, 0u}) {
        SCOPED_TRACE(n);
        auto f = m.buffer(BLENDED_FRAME);
        std::fill(f.begin(), f.end(), uint8_t(0xEE));
        close_picture_doors(m, FRAME_STORE, n, BLENDED_FRAME);
        for (uint32_t y = 0; y < 200; ++y) {
            int want = 0xEE;
            if (y < 100 - n) want = int(y + n) + 1;        // the upper half's last rows
            if (y >= 100 + n) want = int(y - n) + 1;       // the lower half's first rows
            ASSERT_EQ(row_colour(y), want) << "row " << y;
        }
        // Nothing past the frame's 200 rows is touched.
        EXPECT_EQ(f[64'000], 0xEE);
    }
}

TEST(BlendedPalettes, ComponentsAreDacValuesAndTheFlashIsWhite) {
    for (const Palette* p : {&BLENDED_SCENE_PALETTE, &BLENDED_PICTURE_PALETTE})
        for (uint8_t v : *p) ASSERT_LE(v, 63);
    for (uint8_t v : WHITE_PALETTE) ASSERT_EQ(v, 63);
    // The background is black, and the sprite's three colours read dark,
    // middle and light (outline 18h, body 07h, highlight 0Fh).
    auto lum = [](int i) {
        return BLENDED_SCENE_PALETTE[size_t(3 * i)] + BLENDED_SCENE_PALETTE[size_t(3 * i + 1)] +
               BLENDED_SCENE_PALETTE[size_t(3 * i + 2)];
    };
    EXPECT_EQ(lum(0), 0);
    EXPECT_LT(lum(0x18), lum(0x07));
    EXPECT_LT(lum(0x07), lum(0x0F));
}

}  // namespace
}  // namespace sg
