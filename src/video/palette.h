// The colour types every picture-making unit shares.
#pragma once

#include <array>
#include <cstdint>

namespace sg {

// R, G, B of colours 0..255 in order, 6 significant bits (0..63) each, as the
// VGA DAC takes them.
using Palette = std::array<uint8_t, 768>;

// Every colour black: where the parts' fades start and end.
inline constexpr Palette BLACK_PALETTE{};

constexpr int FRAME_WIDTH = 320;
constexpr int FRAME_HEIGHT = 200;
constexpr int FRAME_BYTES = FRAME_WIDTH * FRAME_HEIGHT;  // a FrameBuffer: 320x200 indices
constexpr int MIX_TABLE_BYTES = 65536;                   // entry h * 256 + l
constexpr int TEXTURE_BYTES = 65536;                     // 256x256 texels, (u, v) at 256 v + u

}  // namespace sg
