// The reflecting object's entries, in the reflection palette, and the
// interlude's picture:
//   42  a sandglass in its stand: the glass and end plates, a two-post
//       frame and a finial (three closed pieces, the frame a ring), 332
//       faces and 170 vertices, no normals: the object seen in the mirror,
//       sized so that its depth shades stay within 64..96;
//   43  the 320x120 band: a skyline of stone monuments (obelisks, pyramids,
//       a colonnade) in sandstone on black;
//   44  the 256x256 texture page: polished steel banded like a chrome ball,
//       in the steel ramp 160..223 (within 10..223, never colour 0);
//   45  the reflection palette's mix table, mixed in linear light;
//   46  a polished lens (a 16 x 8 sphere flattened to half its width),
//       224 faces, 114 vertices with normals: the shiny object, its z
//       within the planar mapping's -161..184;
//   57  the interlude's 640x480 painting: an hourglass half sunk in dunes
//       under the dusk, in all 256 colours of the interlude palette.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh.h"

namespace sg::content {

constexpr double SANDGLASS_RADIUS = 150;
constexpr double BEAD_RADIUS = 160;

Mesh sandglass_mesh();
Mesh bead_mesh();

std::vector<uint8_t> make_sandglass_object();
std::vector<uint8_t> make_band_picture();
std::vector<uint8_t> make_reflection_texture();
std::vector<uint8_t> make_reflection_mix_table();
std::vector<uint8_t> make_bead_object();
std::vector<uint8_t> make_interlude_picture();

}  // namespace sg::content
