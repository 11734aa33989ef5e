// The sliding picture's entries:
//   61  a 320x400 painting in the picture palette: a temple gateway at dawn,
//       a winged sun disc in the lapis sky above it, obelisks and palms
//       either side and a paved way leading in from the sand, composed as
//       one picture over the two 320x200 halves;
//   47  a jewelled hourglass: a glass of two bulbs between two moulded plates
//       held by four turned columns, with finials, feet and 32 gems round the
//       plates' rims; 1,924 faces and 1,102 vertices with their normals, its
//       upright axis the object's z (up the screen as the part turns it)
//       through (0, -44), the point about which the part's rotation turns.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh.h"

namespace sg::content {

// The hourglass's upright axis in object coordinates: x = 0, y = this.
constexpr double HOURGLASS_AXIS_Y = -44;

Mesh jewelled_hourglass_mesh();

std::vector<uint8_t> make_jewelled_hourglass_object();
std::vector<uint8_t> make_sliding_picture();

}  // namespace sg::content
