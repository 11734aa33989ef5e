// The trail-and-lens part's pieces on their own: the lens frame numbers, the
// trail frames' change of roles and the pose table.
#include <gtest/gtest.h>

#include <algorithm>

#include "archive/catalogue.h"
#include "program/memory_map.h"
#include "parts/lens_trail.h"
#include "pc/machine.h"
#include "show/frame_store.h"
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
}  // namespace
}  // namespace sg
