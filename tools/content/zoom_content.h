// The endless zoom's three 256x256 pictures, in the zoom's texture palette.
// Each is built round its centre texel (128, 128), the only texel of colour
// 0, through which the next picture shows 256 times smaller; the 3x3 texels
// about it and every picture's border are the one night colour, so that an
// inner picture's edge meets the outer picture's centre without a seam, and
// the pictures tile. Their detail lies in rings spaced by ratio rather than
// by distance, so that every stage of the zoom has something to show:
//   48  a sun disc: gold rings and rays round a dark eclipsed heart, fire
//       corona, a few stars;
//   49  an eye: a gilded lid line and brow, ivory white, a lapis iris with
//       gold flecks, a dark pupil with a glint;
//   50  a star field: a two-armed spiral of violet and rose nebula and
//       stars winding into a dark well ringed with gold.
#pragma once

#include <cstdint>
#include <vector>

namespace sg::content {

constexpr int ZOOM_PICTURE_SIDE = 256;
constexpr int ZOOM_HOLE_TEXEL = 128;  // the transparent texel is (128, 128)
constexpr int ZOOM_CORE_HALF = 1;     // the night block about it: 3x3 texels

std::vector<uint8_t> make_zoom_sun();
std::vector<uint8_t> make_zoom_eye();
std::vector<uint8_t> make_zoom_stars();

}  // namespace sg::content
