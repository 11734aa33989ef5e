// Lattice noise for textures: value and gradient noise with a quintic fade,
// fBm, domain warping and Worley (Voronoi) cells. The lattice is hashed from
// integer coordinates, and a period (0 = none) wraps the lattice so that a
// texture of that many cells tiles.
#pragma once

#include <cstdint>

#include "vec.h"

namespace sg::content {

double value_noise(Vec2 p, uint32_t seed, int period = 0);          // 0..1
double gradient_noise(Vec2 p, uint32_t seed, int period = 0);       // about -1..1
// The same with a period of its own for each axis, for a texture stretched
// more one way than the other that still tiles.
double gradient_noise(Vec2 p, uint32_t seed, int period_x, int period_y);
double gradient_noise3(Vec3 p, uint32_t seed);                      // about -1..1

// Sum of `octaves` gradient-noise layers, frequency doubling and amplitude
// times `gain` per octave, normalised to about -1..1. A period wraps the
// first octave (later octaves wrap at multiples of it).
double fbm(Vec2 p, uint32_t seed, int octaves, double gain = 0.5, int period = 0);
double fbm(Vec2 p, uint32_t seed, int octaves, double gain, int period_x, int period_y);
double fbm3(Vec3 p, uint32_t seed, int octaves, double gain = 0.5);

// fBm of p displaced by `amount` times a two-channel fBm (Quilez's domain warp).
double warped_fbm(Vec2 p, uint32_t seed, int octaves, double amount, int period = 0);

struct Worley {
    double f1 = 0;      // distance to the nearest feature point
    double f2 = 0;      // distance to the second nearest
    double border = 0;  // exact distance to the nearest cell border
    uint32_t cell = 0;  // hash of the nearest cell, for per-cell colour
};
Worley worley(Vec2 p, uint32_t seed, double jitter = 1.0, int period = 0);
Worley worley(Vec2 p, uint32_t seed, double jitter, int period_x, int period_y);

}  // namespace sg::content
