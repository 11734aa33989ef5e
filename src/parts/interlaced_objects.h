// The interlaced-objects part: three Gouraud-lit objects, each in its own
// 64-colour block, interleaved line by line on the 320x400 screen.
#pragma once

#include "parts/palette_ramps.h"

namespace sg {

// The interlace palette. Blocks 0..63 (orange to warm white), 64..127 (cyan to
// white) and 128..191 (magenta to pale magenta) are linear ramps through the
// fixed entries at offsets 0, 10, 20, 30, 40, 50 and 63 of each block; the
// part never shows 192..255, which hold a plain grey ramp.
inline constexpr RampKey INTERLACE_KEYS[] = {
    {0, 0, 0, 0},       {10, 13, 6, 0},    {20, 27, 13, 0},   {30, 41, 21, 1},   {40, 53, 31, 11},
    {50, 63, 46, 27},   {63, 63, 63, 54},  {64, 0, 5, 5},     {74, 0, 15, 15},   {84, 0, 25, 25},
    {94, 1, 34, 34},    {104, 5, 43, 43},  {114, 33, 54, 54}, {127, 63, 63, 63}, {128, 0, 0, 0},
    {138, 10, 0, 10},   {148, 21, 0, 22},  {158, 33, 0, 34},  {168, 46, 0, 47},  {178, 57, 6, 57},
    {191, 63, 57, 63},  {192, 0, 0, 0},    {255, 63, 63, 63},
};
inline constexpr Palette INTERLACE_PALETTE = ramp_palette(INTERLACE_KEYS);

// First colour of each object's block.
inline constexpr int INTERLACE_COLOUR_BASE[3] = {0, 64, 128};

}  // namespace sg
