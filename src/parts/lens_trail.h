// The textured-object-trail and lens part: a textured object with a soft
// trail, then translucent objects over the pre-rendered lens frames.
#pragma once

#include "parts/palette_ramps.h"

namespace sg {

// The lens palette: the palette of the texture page, the lens frames and the
// mix table. Four 64-colour ramps:
//   0..63     black to deep night blue to lapis (shadows, the night);
//   64..127   lapis to azure to pale ice (painted wall, glass tints);
//   128..191  umber to gold to pale yellow (gilding, warm light);
//   192..255  dark stone to sand to cream (stone, highlights).
// The overlay sprite's colours in this part fall on lapis (3Fh, outline),
// bright gold (B4h, body) and light sand (EBh, highlight).
inline constexpr RampKey LENS_KEYS[] = {
    {0, 0, 0, 0},       {20, 2, 3, 12},     {40, 5, 9, 27},     {63, 9, 18, 42},
    {64, 10, 20, 45},   {96, 20, 37, 58},   {127, 50, 58, 63},
    {128, 4, 2, 0},     {150, 22, 12, 2},   {170, 42, 28, 7},   {180, 52, 38, 11},  {191, 63, 58, 36},
    {192, 5, 4, 3},     {212, 21, 17, 12},  {235, 52, 46, 35},  {255, 63, 62, 58},
};
inline constexpr Palette LENS_PALETTE = ramp_palette(LENS_KEYS);

}  // namespace sg
