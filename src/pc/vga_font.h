// The VGA BIOS's 8x16 character set (code page 437), which the mode set of
// the text mode loads into plane 2.
#pragma once

#include <array>
#include <cstdint>

namespace sg::pc {

constexpr int VGA_GLYPH_HEIGHT = 16;

// Glyph c is bytes 16c..16c+15, top scan line first, most significant bit
// the leftmost dot.
extern const std::array<uint8_t, 4096> VGA_FONT_8X16;

}  // namespace sg::pc
