// The three objects of the interlaced-objects part (Entry::interlaced_object_0, 1 and 2),
// each carrying its vertex normals in the second half of its vertex list.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh.h"

namespace sg::content {

Mesh hourglass_mesh();  // lathe, 16 segments x 6 rings: 96 vertices, 188 faces
Mesh ring_mesh();       // diamond-section torus, 19 x 4: 76 vertices, 152 faces
Mesh star_mesh();       // 24-ray star in relief: 96 vertices, 188 faces

std::vector<uint8_t> make_hourglass_object();  // Entry::interlaced_object_0
std::vector<uint8_t> make_ring_object();       // Entry::interlaced_object_1
std::vector<uint8_t> make_star_object();       // Entry::interlaced_object_2

}  // namespace sg::content
