// Colour spaces for the generators: sRGB (gamma) and linear light, Oklab
// (Björn Ottosson's perceptual space), and the VGA DAC's 6-bit components.
#pragma once

#include <cstdint>

#include "video/palette.h"
#include "vec.h"

namespace sg::content {

// A colour as three doubles, 0..1 per channel; whether gamma or linear is
// said by the name of the variable or function.
using Rgb = Vec3;

struct Lab {
    double L = 0, a = 0, b = 0;
};

double srgb_to_linear(double v);
double linear_to_srgb(double v);
Rgb srgb_to_linear(Rgb c);
Rgb linear_to_srgb(Rgb c);

Lab linear_to_oklab(Rgb linear);
Rgb oklab_to_linear(Lab lab);
inline Lab srgb_to_oklab(Rgb srgb) { return linear_to_oklab(srgb_to_linear(srgb)); }
inline Rgb oklab_to_srgb(Lab lab) { return linear_to_srgb(oklab_to_linear(lab)); }
inline double oklab_distance_sq(Lab p, Lab q) {
    double dl = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
    return dl * dl + da * da + db * db;
}

// DAC components: 6 bits, shown as 8 bits by repeating the top bits
// (v << 2 | v >> 4), which is how a 6-bit value compares with a render.
constexpr int dac8(int v6) { return (v6 << 2) | (v6 >> 4); }
uint8_t to_dac6(double srgb01);  // nearest of the 64 levels
Rgb dac_to_srgb(const uint8_t rgb6[3]);
Rgb palette_srgb(const Palette& pal, int index);
Lab palette_oklab(const Palette& pal, int index);
// Colour t (0..1, clamped) along the palette's ramp first..last, between
// its entries in sRGB.
Rgb palette_ramp_srgb(const Palette& pal, int first, int last, double t);

}  // namespace sg::content
