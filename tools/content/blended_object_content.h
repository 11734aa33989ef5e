// The blended object's entries:
//   66  the show's hourglass emblem as three flat pieces (a top bar, the
//       glass, a bottom bar), outlines in x and z extruded between y = -24
//       and 25: 240 faces, 126 vertices with their normals;
//   63  the planar texture, laid on the emblem by x and z: gold bars with
//       lapis inlays, a gilded glass of night blue with stars above and a
//       sand mound below, colours 16..127 of the scene palette;
//   64  the environment map, in the emblem's sense (the row from the
//       normal's x, the column from its y): a warm sky of sand and ivory
//       above a dark floor, a bright horizon and a sun, colours 1..63;
//   65  the scene palette's mix table;
//   62  the closing painting in the scene palette: the Nile at dawn, the sun
//       rising between the pyramids, a felucca crossing its path of light,
//       palms on both banks;
//   68  the same painting in the picture palette.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh.h"

namespace sg::content {

// The emblem's outlines: three simple polygons whose points add up to 63.
struct EmblemOutlines {
    std::vector<Vec2> top_bar, glass, bottom_bar;
};
EmblemOutlines emblem_outlines();
constexpr double EMBLEM_Y_TOP = -24, EMBLEM_Y_BOTTOM = 25;

Mesh emblem_mesh();

std::vector<uint8_t> make_emblem_object();
std::vector<uint8_t> make_emblem_texture();
std::vector<uint8_t> make_emblem_environment();
std::vector<uint8_t> make_blended_mix_table();
std::vector<uint8_t> make_closing_picture();
std::vector<uint8_t> make_final_picture();

}  // namespace sg::content
