// The frame store: one locked 2,664 KB block of extended memory, addressed by
// linear address (linear_base + offset) in flat real mode. It holds what does
// not fit in conventional memory; every transfer is a block copy between it
// and a conventional buffer or video memory.
//
// Layout (areas are reused by later parts):
//   64,000 k, k = 0..29   the 30 lens frames (Entry::lens_frames_0..5)
//   XMS_MIX_TABLE         the running part's MixTable
//   41,600 k, k = 0..63   64 rendered 208x200 object frames
//   0                     a 320x200 picture
//   XMS_PICTURE           a 320x200 picture and 1,536 bytes after it
//   XMS_SPRITE            the current overlay sprite
#pragma once

#include <cstdint>

#include "archive/catalogue.h"
#include "pc/regs.h"

namespace sg {

// The driver's record of the frame store (10 bytes in the program's data:
// entry offset, entry segment, handle, linear_base). All zero until start-up
// allocates and locks the block.
struct XmsBlock {
    pc::FarPtr entry;          // the XMS driver's far entry point
    uint16_t handle = 0;
    uint32_t linear_base = 0;  // linear address of the block's first byte while locked
};

constexpr uint16_t FRAME_STORE_KB = 2664;
constexpr uint32_t FRAME_STORE_BYTES = uint32_t(FRAME_STORE_KB) * 1024;  // 2,727,936

constexpr uint32_t LENS_FRAME_BYTES = 64'000;
constexpr int LENS_FRAME_COUNT = LENS_ENTRY_COUNT * LENS_FRAMES_PER_ENTRY;  // 30
constexpr uint32_t LENS_ENTRY_BYTES = LENS_FRAMES_PER_ENTRY * LENS_FRAME_BYTES;
constexpr uint32_t XMS_MIX_TABLE = 0x230000;
constexpr uint32_t XMS_PICTURE = 0x240000;
constexpr uint32_t XMS_SPRITE = 0x28A000;
constexpr uint32_t SPRITE_SLOT_BYTES = 21'504;  // the largest sprite, 128 x 168
constexpr uint32_t RENDERED_FRAME_BYTES = 41'600;  // 208 x 200
constexpr int RENDERED_FRAME_COUNT = 64;

constexpr uint32_t lens_frame_offset(int k) { return LENS_FRAME_BYTES * uint32_t(k); }
constexpr uint32_t rendered_frame_offset(int k) { return RENDERED_FRAME_BYTES * uint32_t(k); }

static_assert(RENDERED_FRAME_BYTES * RENDERED_FRAME_COUNT == XMS_SPRITE,
              "the rendered frames end where the sprite slot begins");
static_assert(XMS_SPRITE + SPRITE_SLOT_BYTES <= FRAME_STORE_BYTES);
static_assert(LENS_FRAME_BYTES * LENS_FRAME_COUNT <= XMS_MIX_TABLE);

}  // namespace sg
