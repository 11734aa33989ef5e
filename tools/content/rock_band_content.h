// The rock-band flight's entries, in its scene palette:
//   51  the band: 120 cross-sections of an upper vertex (y = 34) and a lower
//       one (y = -39) 26 units further in, round a smooth convex loop just
//       outside the camera's path, so that from anywhere on the path no part
//       of the band hides another; 240 faces turned to the inside (tags
//       1..240). Two pairs of sections coincide where the texture's v
//       coordinate wraps, and the closing quad runs along a straight stretch;
//   54  its texture-coordinate twin: x -14 (upper) and 11 (lower) across,
//       z -126..113 along, advancing with the distance along the band;
//   52  a tiling rock texture: red and ochre sandstone strata across u
//       (the band's height), joints and weathering along v;
//   56  the sky map: a starry nebula with a glowing band along the horizon,
//       stored as the sky plane reads it (up the screen is up the rows,
//       right is down the columns); rows 0..127 are the flat ground.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh.h"

namespace sg::content {

// The band as a mesh, vertex 2i the upper and 2i + 1 the lower vertex of
// section i, and the texture z of each section.
struct RockBand {
    Mesh mesh;
    std::vector<int> texture_z;
};
const RockBand& rock_band();

std::vector<uint8_t> make_rock_band_object();
std::vector<uint8_t> make_rock_band_map_object();
std::vector<uint8_t> make_rock_texture();
std::vector<uint8_t> make_sky_map();

}  // namespace sg::content
