// The interlaced objects' screen interleave and the finale's geometry.
#include <gtest/gtest.h>

#include "program/memory_map.h"
#include "parts/interlaced_objects.h"
#include "support/quiet_machine.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "video/vga_services.h"

namespace sg {
namespace {

TEST(InterlacedObjects, FrameKRowROnDisplayLine3RPlusK) {
    pc::Machine m(test_support::quiet_machine());
    set_unchained_mode(m);
    const uint16_t frames[3] = {WORK_BUFFER_2, WORK_BUFFER_3, WORK_BUFFER_4};
    for (int k = 0; k < 3; ++k) {
        auto f = m.buffer(frames[k]);
        for (int r = 0; r < 133; ++r)
            for (int x = 0; x < 320; ++x) f[std::size_t(320 * r + x)] = uint8_t(1 + k * 64 + (r + x) % 61);
    }
    interlace_copy_frames(m);
    for (int k = 0; k < 3; ++k) {
        for (int r : {0, 1, 66, 132}) {
            const int line = 3 * r + k;
            for (int x : {0, 1, 2, 3, 157, 314, 315}) {
                EXPECT_EQ(m.vga().plane_byte(x % 4, uint16_t(80 * line + x / 4)), 1 + k * 64 + (r + x) % 61)
                    << "frame " << k << " row " << r << " x " << x;
            }
            // Columns 316..319 are not copied: the last byte of each plane line stays black.
            for (int p = 0; p < 4; ++p) EXPECT_EQ(m.vga().plane_byte(p, uint16_t(80 * line + 79)), 0);
        }
    }
    EXPECT_EQ(m.vga().plane_byte(0, uint16_t(80 * 399)), 0);  // line 399 is below the 133 rows of frame 0..2
}

TEST(InterlacedObjects, FinaleStartsAtScale1030WithCentres152160168) {
    InterlacedObjects s;
    interlace_flythrough_centres(s, 601);
    EXPECT_EQ(s.slots[0].centre_y, 521);
    EXPECT_EQ(s.slots[1].centre_x, -181);
    EXPECT_EQ(s.slots[2].centre_x, 401);
    interlace_enter_finale(s);
    EXPECT_TRUE(s.finale);
    EXPECT_EQ(s.scale, 1030);
    EXPECT_EQ(s.slots[0].centre_x, 152);
    EXPECT_EQ(s.slots[1].centre_x, 160);
    EXPECT_EQ(s.slots[2].centre_x, 168);
    for (const InterlaceSlot& slot : s.slots) {
        EXPECT_EQ(slot.centre_y, 67);
        EXPECT_EQ(slot.rot_x, 0x40);
        EXPECT_EQ(slot.rot_y, 0);
        EXPECT_EQ(slot.rot_z, 0);
    }
    interlace_finale_geometry(s, 128);
    EXPECT_EQ(s.scale, 6);
    EXPECT_EQ(s.slots[0].centre_x, 88);
    EXPECT_EQ(s.slots[2].centre_x, 232);
    interlace_finale_geometry(s, 7);
    EXPECT_EQ(s.slots[0].centre_x, 149);  // floor(7 / 2) = 3
}

}  // namespace
}  // namespace sg
