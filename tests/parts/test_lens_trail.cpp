// The trail-and-lens part's pieces on their own: the lens frame numbers, the
// trail frames' change of roles, the pose table, and the overlay sprite it
// shows (the first pick from the DOS clock, the cycle, where the draw lands
// and the recolouring's order), on a machine with the built show's archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "archive/archive.h"
#include "archive/catalogue.h"
#include "program/memory_map.h"
#include "parts/lens_trail.h"
#include "pc/machine.h"
#include "show/frame_store.h"
#include "show/overlay_sprite.h"
#include "support/flat_real_mode.h"
#include "support/quiet_machine.h"
#include "video/vga_services.h"

namespace sg {
namespace {

TEST(LensFrameNumber, PlaysForwardHoldsAndRunsBackToFrameZero) {
    const struct {
        uint32_t s;
        int k;
    } cases[] = {
        {0, 0},    {3, 0},    {4, 1},    {112, 28}, {115, 28}, {116, 29}, {300, 29}, {524, 29},
        {525, 26}, {528, 25}, {529, 25}, {625, 1},  {626, 0},  {629, 0},
        // The counter may pass 630 between the loop's test and this read.
        {630, 0},  {633, 0},  {700, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(lens_frame_number(c.s), c.k) << "s = " << c.s;
    for (uint32_t s = 0; s < 2000; ++s) {
        const int k = lens_frame_number(s);
        ASSERT_GE(k, 0) << s;
        ASSERT_LT(k, LENS_FRAME_COUNT) << s;
    }
}

TEST(TrailFrames, RolesRotateWithMKeepingItsBuffer) {
    LensTrail s;
    EXPECT_EQ(s.n, 0x46BF);
    EXPECT_EQ(s.p2, 0x5277);
    EXPECT_EQ(s.p1, 0x5E2F);
    EXPECT_EQ(s.m, 0x69E7);
    rotate_trail_frames(s);
    // The new drawing becomes P1, P1 becomes P2, P2's buffer takes the next drawing.
    EXPECT_EQ(s.p1, 0x46BF);
    EXPECT_EQ(s.p2, 0x5E2F);
    EXPECT_EQ(s.n, 0x5277);
    EXPECT_EQ(s.m, 0x69E7);
    rotate_trail_frames(s);
    rotate_trail_frames(s);
    EXPECT_EQ(s.n, 0x46BF);
    EXPECT_EQ(s.p2, 0x5277);
    EXPECT_EQ(s.p1, 0x5E2F);
}

TEST(TrailPose, MovesUntil450AndThenRestsInThatPose) {
    LensTrail s;
    const struct {
        uint32_t t;
        int scale, centre_x, rot_x, rot_z, rest_frames;
    } steps[] = {
        {0, 685, -55, 0x62, 0xB2, 0},   {5, 683, -53, 0x67, 0xB7, 0},
        {157, 607, 23, 0xFF, 0x4F, 0},  {158, 606, 24, 0x00, 0x50, 0},
        {449, 461, 169, 0x23, 0x73, 0}, {450, 460, 170, 0x24, 0x74, 1},
        {455, 460, 170, 0x24, 0x74, 2}, {499, 460, 170, 0x24, 0x74, 3},
    };
    for (const auto& c : steps) {
        trail_pose(s, c.t);
        EXPECT_EQ(s.scale, c.scale) << c.t;
        EXPECT_EQ(s.centre_x, c.centre_x) << c.t;
        EXPECT_EQ(s.rot_x, c.rot_x) << c.t;
        EXPECT_EQ(s.rot_z, c.rot_z) << c.t;
        EXPECT_EQ(int(s.rest_frames), c.rest_frames) << c.t;
    }
}

// A machine with the built show's archive, flat real mode, and a frame
// store's worth of extended memory at FRAME_STORE.
class OverlaySpriteOnThePc : public ::testing::Test {
protected:
    static constexpr uint32_t FRAME_STORE = 0x110000;
    static constexpr uint32_t FRAME = 0x20000;  // a 320x200 frame in conventional memory
    static constexpr uint32_t CLOCK = ((12 * 60 + 34) * 60 + 56) * 100 + 78;  // 12:34:56.78

    void SetUp() override {
        const std::filesystem::path program = std::filesystem::path(SANDGLASS_BINARY_DIR) / "sandglass";
        if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not built";
        pc::MachineSettings settings = test_support::quiet_machine();
        settings.program_path = program;
        settings.power_on_hundredths = CLOCK;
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
