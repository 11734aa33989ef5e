// The rock-band flight's pure rules: the frame of each tick (camera path and
// quarter steps, the heading's short way round, the roll from tick 371, the
// zoom, the late turn, the fades, the sprite window), the sky plane's
// rounding and its pixels against their formulas worked out
// independently, and the byte_sine table.
#include <gtest/gtest.h>

#include <cmath>

#include "program/memory_map.h"
#include "parts/rock_band.h"
#include "parts/sliding_picture.h"
#include "pc/machine.h"
#include "support/quiet_machine.h"

namespace sg {
namespace {

// The frame of tick t when every tick before it had a frame.
RockFrame frame_after_every_tick(uint16_t t) {
    RockFrame r;
    for (uint32_t u = 0; u <= t; ++u) r = rock_band_frame(uint16_t(u), r);
    return r;
}

TEST(RockBandFrame, CameraAndHeadingFollowThePathInQuarterSteps) {
    const struct {
        uint16_t t;
        int k, f;
        int16_t offset_x, offset_z;
        uint16_t heading;
    } cases[] = {
        {0, 0, 0, -58, -307, 0xCE00},
        {2, 0, 1, -66, -305, 0xCE7D},    // (58 - 88) / 4 floors to -8, (-297 + 307) / 4 to 2
        {7, 0, 3, -81, -300, 0xCF77},    // -90 / 4 floors to -23
        {8, 1, 0, -88, -297, 0xCFF4},
        {84, 10, 2, -212, -67, 0xFD76},  // 0x0190 to 0xF95C goes down by 2,100, not up by 63,436
        {476, 59, 2, -40, -311, 0xCC5E}, // entry 59 runs on to entry 0
        {480, 0, 0, -58, -307, 0xCE00},  // one round of the loop every 480 ticks
        {1829, 48, 2, 188, -124, 0x8660},  // -1 x 2 / 4 floors to -1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const RockFrame r = rock_band_frame(c.t, RockFrame{});
        EXPECT_EQ(r.k, c.k);
        EXPECT_EQ(r.f, c.f);
        EXPECT_EQ(r.offset_x, c.offset_x);
        EXPECT_EQ(r.offset_z, c.offset_z);
        EXPECT_EQ(r.heading, c.heading);
    }
}

TEST(RockBandFrame, TheRollIsFixedUntil370AndFollowsTheHeadingFrom371) {
    const RockFrame at_370 = frame_after_every_tick(370);
    EXPECT_EQ(at_370.rot_z, 0x8080);
    EXPECT_EQ(at_370.sky_angle, 0x80);
    const RockFrame at_371 = rock_band_frame(371, at_370);
    EXPECT_EQ(at_371.heading, 0x7FD5);  // path points 46 and 47: close to half a turn
    EXPECT_EQ(at_371.rot_z, uint16_t(-0x7FD5));
    EXPECT_EQ(at_371.sky_angle, 0x7F);
    // Neither jumps: both stay within half a degree of what they were.
    EXPECT_LE(std::abs(int16_t(uint16_t(at_371.rot_z - at_370.rot_z))), 0x80);
    // Only the roll word's low byte is written while it is fixed.
    RockFrame held;
    held.rot_z = 0x1234;
    EXPECT_EQ(rock_band_frame(100, held).rot_z, 0x1280);
    // The sky's shift follows the heading throughout: 0x8080 + (high byte
    // of -heading) + 0x80.
    EXPECT_EQ(rock_band_frame(0, RockFrame{}).sky_base, 0x8080 + 0x32 + 0x80);
    EXPECT_EQ(at_370.sky_base, 0x8080);
    EXPECT_EQ(at_371.sky_base, 0x8080);
}

TEST(RockBandFrame, ZoomTurnFadesAndSpriteAtTheirBounds) {
    const struct {
        uint16_t t;
        int16_t scale;
        uint32_t zoom;
        uint16_t turn;  // heading - rot_y
        int32_t fade;
        bool sprite;
    } cases[] = {
        {0, 160, 0xF23, 0, 0, false},       {32, 160, 0xF23, 0, 256, false},
        {33, 160, 0xF23, 0, -1, false},     {800, 160, 0xF23, 0, -1, false},
        {801, 161, 0xF33, 0, -1, false},    {940, 300, 0x17E3, 0, -1, false},
        {941, 300, 0x17E3, 0, -1, false},   {1219, 300, 0x17E3, 0, -1, false},
        {1220, 300, 0x17E3, 0, -1, false},  {1284, 300, 0x17E3, 0x4000, -1, false},
        {1348, 300, 0x17E3, 0x8000, -1, false}, {1599, 300, 0x17E3, 0x8000, -1, false},
        {1600, 300, 0x17E3, 0x8000, -1, true},  {1651, 300, 0x17E3, 0x8000, -1, true},
        {1652, 300, 0x17E3, 0x8000, -1, false}, {1799, 300, 0x17E3, 0x8000, -1, false},
        {1800, 300, 0x17E3, 0x8000, 256, false}, {1830, 300, 0x17E3, 0x8000, 16, false},
        {1831, 300, 0x17E3, 0x8000, 8, false},  {1832, 300, 0x17E3, 0x8000, 0, false},
        {1840, 300, 0x17E3, 0x8000, 0, false},  // later frames on a slow machine load black
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const RockFrame r = frame_after_every_tick(c.t);
        EXPECT_EQ(r.scale, c.scale);
        EXPECT_EQ(r.zoom, c.zoom);
        EXPECT_EQ(uint16_t(r.heading - r.rot_y), c.turn);
        EXPECT_EQ(r.fade, c.fade);
        EXPECT_EQ(r.sprite, c.sprite);
    }
    // A frame past the zoom keeps what the last frame in it set.
    const RockFrame at_930 = frame_after_every_tick(930);
    EXPECT_EQ(rock_band_frame(945, at_930).scale, 290);
    EXPECT_EQ(rock_band_frame(945, at_930).zoom, (130u << 4) + 0xF23);
}

TEST(SkyPlane, ColumnValuesRunFromMinus106To105AtS242AndHalvesRoundAway) {
    EXPECT_EQ(SKY_ZOOM_START >> 4, 242u);
    EXPECT_EQ(sky_rounded_quotient(-25'600, 242), -106);
    EXPECT_EQ(sky_rounded_quotient(-25'600 + 160 * 319, 242), 105);
    int last = -200;
    for (int x = 0; x < 320; ++x) {
        const int p = sky_rounded_quotient(-25'600 + 160 * x, 242);
        EXPECT_GE(p, last);
        last = p;
    }
    const struct {
        int32_t e, s, p;
    } halves[] = {{121, 242, 1}, {-121, 242, -1}, {120, 242, 0}, {-120, 242, 0}, {363, 242, 2}, {-363, 242, -2}};
    for (const auto& c : halves) EXPECT_EQ(sky_rounded_quotient(c.e, c.s), c.p) << c.e;
}

// On a map of noise, on one whose lower half is flat ground as in the part,
// and on one whose ground has one map row of another colour (its first, its
// last or a middle row).
TEST(SkyPlane, EveryPixelIsTheMapAtTheRotatedScaledOffset) {
    pc::Machine m(test_support::quiet_machine());
    auto map = m.buffer(WORK_BUFFER_4);
    const struct {
        uint32_t zoom;
        uint8_t angle;
        uint16_t base;
    } cases[] = {{0xF23, 0x80, 0x8080}, {0x17E3, 0x80, 0x8132}, {0xF23, 0x00, 0x8080},
                 {0x1200, 0x37, 0x80AB}, {0xF23, 0xC0, 0x0000}, {0x17E3, 0xF5, 0xFFF0}};
    const struct {
        bool ground;
        int odd_row;  // -1: none
    } maps[] = {{false, -1}, {true, -1}, {true, 0}, {true, 127}, {true, 70}};
    for (const auto& kind : maps) {
        for (const auto& c : cases) {
            uint32_t h = 12345;
            for (auto& b : map) b = uint8_t((h = h * 1103515245u + 12345u) >> 24);
            if (kind.ground) std::fill(map.begin(), map.begin() + 32'768, ROCK_GROUND_COLOUR);
            if (kind.odd_row >= 0)
                std::fill_n(map.begin() + 256 * kind.odd_row, 256, uint8_t(ROCK_GROUND_COLOUR + 1));
            SCOPED_TRACE(testing::Message() << c.zoom << " " << int(c.angle) << " " << c.base << " ground "
                                            << kind.ground << " odd row " << kind.odd_row);
            draw_sky_plane(m, c.zoom, c.angle, c.base);
            const auto frame = m.buffer(WORK_BUFFER_1);
            const double s = double(c.zoom >> 4);
            const int sn = byte_sine[c.angle], cs = byte_sine[uint8_t(c.angle + 64)];
            auto p_of = [s](int e) { return int(std::lround(e / s)); };
            auto shift7 = [](int v) { return int(std::floor(v / 128.0)); };
            long wrong = 0;
            for (int y = 0; y < 200; ++y) {
                const int pr = p_of(-18'000 + 180 * y);
                const int row = shift7(pr * cs) * 256 - shift7(pr * sn);
                for (int x = 0; x < 320; ++x) {
                    const int pc = p_of(-25'600 + 160 * x);
                    const int col = shift7(pc * sn) * 256 + shift7(pc * cs);
                    wrong += frame[size_t(y * 320 + x)] != map[uint16_t(c.base + row + col)];
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
    // With angle 0x80 the top row reads the sky half (map rows 128..255)
    // and the bottom row the ground half.
    const SkyOffsets o = sky_plane_offsets(SKY_ZOOM_START, SKY_FIXED_ANGLE);
    for (int x = 0; x < 320; ++x) {
        EXPECT_GE(uint16_t(SKY_BASE + o.row[0] + o.col[size_t(x)]) >> 8, 128) << x;
        EXPECT_LT(uint16_t(SKY_BASE + o.row[199] + o.col[size_t(x)]) >> 8, 128) << x;
    }
}

TEST(ByteSine, IsSymmetricAndItsFirstHalfIsTheSlideTable) {
    EXPECT_EQ(byte_sine[0], 0);
    EXPECT_EQ(byte_sine[64], 127);
    EXPECT_EQ(byte_sine[192], -127);
    for (int i = 0; i <= 64; ++i) {
        EXPECT_EQ(byte_sine[size_t(64 + i)], byte_sine[size_t(64 - i)]) << i;
    }
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(byte_sine[size_t(128 + i)], -byte_sine[size_t(i)]) << i;
        EXPECT_EQ(int(slide_table[size_t(i)]), int(byte_sine[size_t(i)])) << i;
    }
}

}  // namespace
}  // namespace sg
