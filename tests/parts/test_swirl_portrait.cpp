// The swirl's routines on a quiet machine: its tables by their recipes, the
// ring copy's rotation, the layer-offset rules at the ticks where they meet,
// and the mix reading each layer with its offset wrapped inside 64 KB.
#include <gtest/gtest.h>

#include <cmath>

#include "program/memory_map.h"
#include "parts/swirl_portrait.h"
#include "pc/machine.h"
#include "support/quiet_machine.h"
#include "video/vga_services.h"

namespace sg {
namespace {

constexpr uint32_t POINTS = pc::Machine::paragraph_linear(WORK_BUFFER_0);
constexpr uint32_t COLOURS = pc::Machine::paragraph_linear(WORK_BUFFER_1);
constexpr uint32_t WORK = pc::Machine::paragraph_linear(WORK_BUFFER_2);
constexpr uint32_t TABLE = pc::Machine::paragraph_linear(WORK_BUFFER_3);
constexpr uint32_t SECOND = pc::Machine::paragraph_linear(WORK_BUFFER_4);

SwirlPortrait tables() {
    SwirlPortrait s;
    init_swirl_tables(s);
    return s;
}

int wave(int i) { return int(std::floor(128.0 + 127.0 * std::sin(2 * M_PI * (i & 255) / 256.0) + 0.5)); }

TEST(SwirlTables, WaveAndZoomPathFollowTheirRecipes) {
    const SwirlPortrait s = tables();
    EXPECT_EQ(s.wave_table[0], 128);
    EXPECT_EQ(s.wave_table[64], 255);
    EXPECT_EQ(s.wave_table[192], 1);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(s.wave_table[size_t(i)], wave(i)) << i;
    for (int j = 0; j < 200; ++j) ASSERT_TRUE(s.zoom_path[size_t(j)].w == 13 && s.zoom_path[size_t(j)].h == 6) << j;
    // One entry of each segment, and each segment's first and last.
    const struct {
        int j, w, h;
    } cases[] = {
        {200, wave(211), wave(176) >> 1},           {711, wave(511 + 211), wave(2 * 511 + 176) >> 1},
        {712, wave(212), wave(179) >> 1},           {1000, wave(2 * 288 + 212), wave(5 * 288 + 179) >> 1},
        {1224, wave(215), wave(176) >> 1},          {1544, wave(5 * 320 + 215), wave(2 * 320 + 176) >> 1},
        {1545, wave(25), wave(55) >> 1},            {1901, wave(2 * 356 + 25), wave(7 * 356 + 55) >> 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.zoom_path[size_t(c.j)].w, c.w) << c.j;
        EXPECT_EQ(s.zoom_path[size_t(c.j)].h, c.h) << c.j;
    }
    for (int i = 0; i < RING_COUNT; ++i) EXPECT_EQ(s.ring_phase[size_t(i)], 93 - i);
}

TEST(SwirlOffsets, RestIs962AndTheRulesMeetAt224And736) {
    SwirlPortrait s = tables();
    EXPECT_EQ(wobble_offset(s, 224), 962);
    const int16_t wobble_500 = wobble_offset(s, uint8_t(500));
    EXPECT_NE(wobble_500, 962);

    swirl_layer_offsets(s, 0);
    EXPECT_EQ(s.o1, 962);
    EXPECT_EQ(s.o2, 962);
    EXPECT_EQ(s.orest, 962);
    // At 224 both the rest rule and the wobble rule set O2: the same value.
    s.o2 = 0;
    swirl_layer_offsets(s, 224);
    EXPECT_EQ(s.o2, 962);
    EXPECT_EQ(s.o1, 962);
    swirl_layer_offsets(s, 300);
    EXPECT_EQ(s.o2, wobble_offset(s, uint8_t(300)));
    EXPECT_EQ(s.o1, 962);  // the first layer still rests
    swirl_layer_offsets(s, 500);
    EXPECT_EQ(s.o2, wobble_500);
    EXPECT_EQ(s.o1, 962 - wobble_500);
    // At 736 only the first layer's rule applies: O2 keeps the last frame's.
    swirl_layer_offsets(s, 736);
    EXPECT_EQ(s.o2, wobble_500);
    EXPECT_EQ(s.o1, 962 - wobble_offset(s, uint8_t(736)));
    EXPECT_EQ(s.o1, 0);  // 736 mod 256 is 224
    swirl_layer_offsets(s, 737);
    EXPECT_EQ(s.o1, 962);
    EXPECT_EQ(s.o2, 962);
    EXPECT_EQ(s.orest, 962);
}

// A machine with a ring of `count` points at offsets 1000 + 3m, colours 10 + m.
struct RingFixture {
    pc::Machine m{test_support::quiet_machine()};
    Ring ring{0, 0};
    explicit RingFixture(uint16_t count, uint16_t first = 0) : ring{first, count} {
        for (uint32_t i = 0; i < count; ++i) {
            m.write16(POINTS + 2 * (first + i), uint16_t(1000 + 3 * i));
            m.write16(COLOURS + 2 * (first + i), uint16_t(10 + i));
        }
    }
    int at(uint32_t i) { return m.read8(WORK + 1000 + 3 * i); }
};

TEST(SwirlRingCopy, PointMTakesColourMPlusVRoundTheRing) {
    const struct {
        uint16_t count, v;
    } cases[] = {{5, 0}, {5, 2}, {5, 4}, {672, 0}, {672, 671}, {1, 0}};
    for (const auto& c : cases) {
        RingFixture f(c.count, 7);
        copy_ring(f.m, f.ring, c.v, POINTS, COLOURS, WORK);
        for (uint32_t i = 0; i < c.count; ++i)
            ASSERT_EQ(f.at(i), uint8_t(10 + (i + c.v) % c.count)) << "count " << c.count << " v " << c.v << " m " << i;
        // Nothing outside the ring's points changes.
        EXPECT_EQ(f.m.read8(WORK + 999), 0);
        EXPECT_EQ(f.m.read8(WORK + 1001), 0);
    }
}

TEST(SwirlRingCopy, RingZeroShowsItsOwnColourAtEveryPhase) {
    pc::Machine m(test_support::quiet_machine());
    for (uint32_t i = 0; i < RING_POINTS; ++i) {
        m.write16(POINTS + 2 * i, uint16_t(2071 + i));  // distinct places
        m.write16(COLOURS + 2 * i, uint16_t(i & 0xFF));
    }
    SwirlPortrait s = tables();
    for (int frame = 0; frame < 256; ++frame) {
        m.write8(WORK + 2071, 0xEE);
        draw_rings(m, s, POINTS, COLOURS, WORK);
        ASSERT_EQ(m.read8(WORK + 2071), 0) << "frame " << frame;  // ring 0's colour is point 0's: 0
    }
    // Every phase has gone round once: back where it started.
    for (int i = 0; i < RING_COUNT; ++i) EXPECT_EQ(s.ring_phase[size_t(i)], 93 - i);
}

TEST(SwirlMix, EachLayerIsReadAtItsOffsetWrappedInside64KB) {
    pc::Machine m(test_support::quiet_machine());
    set_mode_13h(m);
    // The table shows the second layer's colour where the first is 1, the
    // first layer's otherwise, so both layers' reads can be seen.
    for (uint32_t h = 0; h < 256; ++h)
        for (uint32_t l = 0; l < 256; ++l) m.write8(TABLE + (h << 8 | l), uint8_t(l == 1 ? h : l));
    auto work = m.buffer(WORK_BUFFER_2);
    auto second = m.buffer(WORK_BUFFER_4);
    for (uint32_t i = 0; i < 65536; ++i) {
        work[i] = uint8_t(i * 7 % 251 + 2);  // never 1
        second[i] = uint8_t(i * 13 % 253);
    }
    const int16_t offsets[] = {962, 0, 1, -20000, 30000, -32768, 32767};
    for (int16_t o1 : offsets) {
        SwirlPortrait s = tables();
        s.o1 = o1;
        s.o2 = 962;
        mix_swirl_layers(m, s, WORK, SECOND, TABLE);
        for (uint32_t q = 0; q < 64000; q += 97)
            ASSERT_EQ(m.read8(VGA_WINDOW_LINEAR + q), work[uint16_t(q + o1 - 2)]) << "O1 " << o1 << " q " << q;
        ASSERT_EQ(m.read8(VGA_WINDOW_LINEAR + 0), work[uint16_t(o1 - 2)]) << "O1 " << o1;
        ASSERT_EQ(m.read8(VGA_WINDOW_LINEAR + 63999), work[uint16_t(63999 + o1 - 2)]) << "O1 " << o1;
    }
    // The second layer: the first all 1, so every pixel shows the second.
    std::fill(work.begin(), work.end(), uint8_t(1));
    for (int16_t o2 : offsets) {
        SwirlPortrait s = tables();
        s.o1 = 962;
        s.o2 = o2;
        mix_swirl_layers(m, s, WORK, SECOND, TABLE);
        for (uint32_t q = 0; q < 64000; q += 89)
            ASSERT_EQ(m.read8(VGA_WINDOW_LINEAR + q), second[uint16_t(q + o2 - 2)]) << "O2 " << o2 << " q " << q;
        ASSERT_EQ(m.read8(VGA_WINDOW_LINEAR + 1), second[uint16_t(1 + o2 - 2)]) << "O2 " << o2;
    }
}

}  // namespace
}  // namespace sg
