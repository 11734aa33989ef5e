// The overlay sprite on a machine with the built show's archive: the first
// pick from the DOS clock, the cycle after it, where the draw lands and the
// recolouring's order.
#include "show/overlay_sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "archive/archive.h"
#include "archive/catalogue.h"
#include "pc/machine.h"
#include "show/frame_store.h"
#include "support/flat_real_mode.h"
#include "support/quiet_machine.h"

namespace sg {
namespace {

constexpr uint32_t clock_at(uint32_t h, uint32_t min, uint32_t s, uint32_t hundredths) {
    return ((h * 60 + min) * 60 + s) * 100 + hundredths;
}

class OverlaySpriteOnThePc : public ::testing::Test {
protected:
    static constexpr uint32_t FRAME_STORE = 0x110000;
    static constexpr uint32_t FRAME = 0x20000;  // a 320x200 frame in conventional memory
    static constexpr uint32_t CLOCK = clock_at(12, 34, 56, 78);

    void SetUp() override { power_on(CLOCK); }
    // A fresh machine whose clock starts at `hundredths` since midnight.
    void power_on(uint32_t hundredths) {
        const std::filesystem::path program = std::filesystem::path(SANDGLASS_BINARY_DIR) / "sandglass";
        if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not built";
        pc::MachineSettings settings = test_support::quiet_machine();
        settings.program_path = program;
        settings.power_on_hundredths = hundredths;
        m = std::make_unique<pc::Machine>(settings);
        archive = std::make_unique<Archive>();
        test_support::enter_flat_real_mode(*m);
        find_own_path(*m, *archive);
    }
    // The sprite number in the slot, by its size.
    int sprite_in_slot() const {
        for (int n = 0; n < SPRITE_COUNT; ++n)
            if (sprite_sizes[size_t(n)].width == sprite.sprite_width &&
                sprite_sizes[size_t(n)].height == sprite.sprite_height)
                return n;
        return -1;
    }
    std::span<uint8_t> slot() { return m->ram(FRAME_STORE + XMS_SPRITE, SPRITE_SLOT_BYTES); }

    std::unique_ptr<pc::Machine> m;
    std::unique_ptr<Archive> archive;
    OverlaySprite sprite;
};

TEST_F(OverlaySpriteOnThePc, FirstPickAt12_34_56_78IsCounter47Sprite5) {
    // The clock byte 227 (tested with the video services) gives 227 * 21 / 100
    // = 47, past the 42 of the cycle table: sprite 47 mod 21 = 5.
    prepare_overlay_sprite(*m, sprite, *archive, 0x3F, 0xB4, 0xEB, FRAME_STORE);
    EXPECT_EQ(sprite.sprite_counter, 47);
    EXPECT_EQ(sprite.sprite_width, 110);
    EXPECT_EQ(sprite.sprite_height, 149);
    EXPECT_EQ(sprite.linear_base, FRAME_STORE);
    // Recoloured into the part's three colours, nothing else left but 0.
    const auto bytes = slot().first(110u * 149u);
    for (uint8_t v : bytes) ASSERT_TRUE(v == 0 || v == 0x3F || v == 0xB4 || v == 0xEB) << int(v);
    for (uint8_t c : {uint8_t(0x3F), uint8_t(0xB4), uint8_t(0xEB)})
        EXPECT_TRUE(std::find(bytes.begin(), bytes.end(), c) != bytes.end()) << int(c);
}

// The first pick is floor(b x 21 / 100) for the clock byte b (the
// hundredths mod 16 times 16, plus the seconds / 16): at these clocks a
// divisor of 101 would pick one less, and sprite n of the cycle is the pick
// mod 21.
TEST_F(OverlaySpriteOnThePc, FirstPickAtClocksWhereADivisorOf101WouldPickOneLess) {
    const struct {
        uint32_t clock;
        uint16_t counter;  // floor(b * 21 / 100)
    } cases[] = {
        {clock_at(12, 0, 0, 3), 10},    // b = 48
        {clock_at(12, 0, 48, 4), 14},   // b = 67
        {clock_at(12, 0, 0, 22), 20},   // b = 96
        {clock_at(12, 0, 16, 37), 17},  // b = 81
        {clock_at(12, 0, 48, 15), 51},  // b = 243, the largest
    };
    for (const auto& c : cases) {
        power_on(c.clock);
        sprite = OverlaySprite{};
        prepare_overlay_sprite(*m, sprite, *archive, 1, 2, 3, FRAME_STORE);
        EXPECT_EQ(sprite.sprite_counter, c.counter) << c.clock;
        EXPECT_EQ(sprite_in_slot(), c.counter % SPRITE_COUNT) << c.clock;
    }
}

TEST_F(OverlaySpriteOnThePc, AStartOf18ShowsTheNextSixOfTheCycle) {
    sprite.sprite_counter = 17;  // as a pick of 17 leaves it: the next call takes 18
    const int want[6] = {18, 19, 20, 0, 1, 2};
    for (int k = 0; k < 6; ++k) {
        prepare_overlay_sprite(*m, sprite, *archive, 1, 2, 3, FRAME_STORE);
        EXPECT_EQ(sprite.sprite_counter, 18 + k);
        EXPECT_EQ(sprite_in_slot(), want[k]) << "call " << k + 1;
    }
}

TEST_F(OverlaySpriteOnThePc, Sprite0TouchesOnlyRows72To199AndColumns202To319) {
    sprite.sprite_counter = 41;  // the next call takes 42: sprite 0 (118 x 128)
    prepare_overlay_sprite(*m, sprite, *archive, 0x3F, 0xB4, 0xEB, FRAME_STORE);
    ASSERT_EQ(sprite_in_slot(), 0);
    auto frame = m->ram(FRAME, 64'000);
    std::fill(frame.begin(), frame.end(), uint8_t(0x55));
    draw_overlay_sprite(*m, sprite, FRAME);
    const auto s = slot();
    int drawn = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t v = frame[size_t(y) * 320 + size_t(x)];
            if (y < 72 || x < 202) {
                ASSERT_EQ(v, 0x55) << x << "," << y;
                continue;
            }
            const uint8_t src = s[size_t(y - 72) * 118 + size_t(x - 202)];
            ASSERT_EQ(v, src ? src : 0x55) << x << "," << y;  // value 0 is transparent
            drawn += src != 0;
        }
    EXPECT_GT(drawn, 1000);
    // Its corners: the bottom-right pixel of the sprite on (319, 199).
    EXPECT_EQ(m->ram(FRAME + 199 * 320 + 319, 1)[0], s[127 * 118 + 117] ? s[127 * 118 + 117] : 0x55);
}

TEST_F(OverlaySpriteOnThePc, RecolouringRunsItsTestsOneAfterTheOther) {
    // With a first colour of 2 the bytes of value 1 become 2, then take the
    // second colour; value 2 takes the second colour, value 3 the third.
    sprite.sprite_counter = 41;
    prepare_overlay_sprite(*m, sprite, *archive, 1, 2, 3, FRAME_STORE);
    const std::vector<uint8_t> plain(slot().begin(), slot().end());
    sprite.sprite_counter = 41;
    prepare_overlay_sprite(*m, sprite, *archive, 2, 0x80, 0x90, FRAME_STORE);
    const auto recoloured = slot();
    int ones = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        const uint8_t want = plain[i] == 1 || plain[i] == 2 ? 0x80 : plain[i] == 3 ? 0x90 : plain[i];
        ASSERT_EQ(recoloured[i], want) << i;
        ones += plain[i] == 1;
    }
    EXPECT_GT(ones, 0);
}

}  // namespace
}  // namespace sg
