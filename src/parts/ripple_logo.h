// The rippling-logo part: a wordmark and a second word in a rippling band of
// the 320x400 screen.
#pragma once

#include "parts/palette_ramps.h"

namespace sg {

// The ripple palette, shared by both pictures: 0..127 a night ramp from black
// through lapis blue to a pale azure (glow, sky, stars), 128..255 a gold ramp
// from deep umber through gold to warm white (the lettering). Colour 0 is
// black, the background the band fades out into.
inline constexpr RampKey RIPPLE_KEYS[] = {
    {0, 0, 0, 0},        {24, 2, 3, 12},      {56, 6, 12, 32},    {96, 16, 30, 54},   {127, 50, 57, 63},
    {128, 3, 1, 0},      {160, 20, 10, 2},    {196, 44, 28, 7},   {228, 60, 48, 20},  {255, 63, 63, 56},
};
inline constexpr Palette RIPPLE_PALETTE = ramp_palette(RIPPLE_KEYS);

inline constexpr int RIPPLE_BLUE_FIRST = 0, RIPPLE_BLUE_LAST = 127;
inline constexpr int RIPPLE_GOLD_FIRST = 128, RIPPLE_GOLD_LAST = 255;

}  // namespace sg
