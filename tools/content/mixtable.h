// MixTable builder: entry h * 256 + l is the palette colour nearest (Oklab
// distance) to the half-and-half mix of colours h and l. The table is
// symmetric and entry (c, c) is c, so mixing a colour with itself keeps it.
#pragma once

#include <cstdint>
#include <vector>

#include "video/palette.h"

namespace sg::content {

enum class MixSpace {
    gamma,   // mean of the 6-bit DAC values: the classic look of 8-bit mixing
    linear,  // mean in linear light: brighter, physically a 50% cover
};

// Only colours with index in [first, last] are chosen as results (the means
// of any two colours are still formed); ties go to the lower of the two
// colours mixed, then the higher, then the lowest index, so the table stays
// symmetric.
std::vector<uint8_t> make_mix_table(const Palette& pal, MixSpace space = MixSpace::gamma, int first = 0,
                                    int last = 255);

// The colour, as 8-bit-precision sRGB in 0..1, that entry (h, l) stands for.
struct MixTarget {
    double r, g, b;
};
MixTarget mix_target(const Palette& pal, int h, int l, MixSpace space);

}  // namespace sg::content
