// The state of the video and machine services, and their fixed places in the
// load image. The driver's Demo owns one VideoServices; the services keep
// nothing anywhere else.
#pragma once

#include <cstdint>

#include "program/memory_map.h"
#include "pc/machine.h"
#include "video/palette.h"

namespace sg {

// The video services' 4 KB of the load image (VIDEO_DATA_PARAGRAPH) holds
// the 256-byte VESA information buffer that 4F00h and then 4F01h fill
// through ES:DI, and the '$'-terminated message that DOS function 09h prints
// through DS:DX.
constexpr uint32_t VESA_INFO_BYTES = 256;

// The VGA window at A000h:0000 as a linear address: the mode-13h screen, the
// planes of the unchained mode and mode 12h, the VESA bank.
constexpr uint32_t VGA_WINDOW_LINEAR = 0xA0000;

struct VideoServices {
    Palette blend_scratch{};  // the result of the last set_palette_blend
    // Granularity units in 64 KB: 64 / granularity, the remainder in the
    // high byte; set by every probe that reaches the mode information.
    uint16_t bank_step = 0;
    uint16_t vesa_mode = 0;  // the mode number the last probe asked for
};

}  // namespace sg
