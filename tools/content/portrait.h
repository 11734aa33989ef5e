// The swirling-portrait part's content: a painted portrait of a stone bust in
// a striped gold-and-lapis headdress, lit from above and the front left, in
// the portrait palette, as the 640x480 picture (entry 55) and as the 94
// rings of pixels the swirl is built from (entries 5 and 6: offsets and
// colours), with the ring palette's mix table (entry 9).
#pragma once

#include <cstdint>
#include <vector>

namespace sg::content {

// Entry 55: 640x480 colour indices, rows top to bottom.
std::vector<uint8_t> make_portrait_picture();
// The offsets y * 320 + x of every ring's points, ring 0 outwards, each
// ring a closed path of neighbouring pixels round (160, 99).
std::vector<uint16_t> ring_point_offsets();
// The distinct pixels the rings cover together (rings overlap in places).
constexpr int RING_DISTINCT_PIXELS = 27'505;
// Entry 5: ring_point_offsets as little-endian words.
std::vector<uint8_t> make_ring_points();
// Entry 6: for each point, the colour of the 320x200 portrait there in the
// low byte, zero in the high byte.
std::vector<uint8_t> make_ring_colours();
// Entry 9: the mix table of the ring palette.
std::vector<uint8_t> make_swirl_mix_table();
// The portrait as a 320x200 frame in the ring palette (what the rings sample).
std::vector<uint8_t> make_portrait_frame();

}  // namespace sg::content
