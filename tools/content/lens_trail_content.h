// The trail-and-lens part's own entries, all in the lens palette:
//   38  a flat medallion (a disc between two bracket arcs) lying in the
//       object's x-z plane, 576 faces and 294 vertices, no normals;
//   39  its 256x256 texture page: a sandstone disc painted lapis and gilded,
//       with carved signs, laid out in rings about texel (127, 127) so that
//       the planar mapping by x and z puts the rings on the medallion;
//   40  the mix table of the lens palette;
//   41  a flat hourglass frame (two bulb-shaped openings), also in the x-z
//       plane, 328 faces and 162 vertices, no normals.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh.h"

namespace sg::content {

// Radii in object units. At the planar mapping's 1 texel per unit the
// medallion covers texels 127 +- 100; the frame, drawn at 1.43 texels per
// unit, covers 127 +- 63.
constexpr double MEDALLION_RADIUS = 100;
constexpr double HOURGLASS_FRAME_RADIUS = 44;

Mesh medallion_mesh();
Mesh hourglass_frame_mesh();

// Triangulates the ring between two closed loops of points that both wind
// counter-clockwise about `centre` and are each seen whole from it (star
// shaped about it), `inner` inside `outer`: a.size() + b.size() triangles,
// each counter-clockwise, as index triples into the loops' own index lists.
std::vector<std::array<int, 3>> zip_loops(const std::vector<Vec2>& points, const std::vector<int>& outer,
                                          const std::vector<int>& inner, Vec2 centre);

std::vector<uint8_t> make_medallion_object();
std::vector<uint8_t> make_medallion_texture();
std::vector<uint8_t> make_lens_mix_table();
std::vector<uint8_t> make_hourglass_frame_object();

}  // namespace sg::content
