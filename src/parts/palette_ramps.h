// Palettes made of linear ramps between key colours, built at compile time so
// that a part's palette and its recipe stay side by side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "video/palette.h"

namespace sg {

// Colour `index` is (r, g, b) in 6-bit DAC units.
struct RampKey {
    int index;
    int r, g, b;
};

// Entries between two consecutive keys are interpolated linearly, each
// component rounded to nearest with halves up; entries before the first key
// and after the last are black. Keys must be in ascending index order.
template <size_t N>
constexpr Palette ramp_palette(const RampKey (&keys)[N]) {
    Palette p{};
    for (size_t k = 0; k + 1 < N; ++k) {
        const RampKey& a = keys[k];
        const RampKey& b = keys[k + 1];
        int span = b.index - a.index;
        for (int i = a.index; i <= b.index; ++i) {
            int u = i - a.index;
            int c[3] = {a.r, a.g, a.b}, d[3] = {b.r, b.g, b.b};
            for (int ch = 0; ch < 3; ++ch) {
                int twice = 2 * (c[ch] * (span - u) + d[ch] * u);
                p[static_cast<size_t>(i) * 3 + static_cast<size_t>(ch)] =
                    static_cast<uint8_t>(span == 0 ? c[ch] : (twice + span) / (2 * span));
            }
        }
    }
    return p;
}

}  // namespace sg
