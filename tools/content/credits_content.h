// The credits scroll's picture, Entry::credits_plane_0 and _1: a moonlit night over the
// dunes at 640x480 in the picture palette's four colours (black, a deep
// blue, two bright blues): a sky that darkens from a glowing horizon to
// black, a band of stars across it and an hourglass of brighter stars, a
// crescent moon on the right; pyramids and obelisks on the far ridge,
// lit on their moon side; dunes with lit crests and ripples in front.
// Plane 0 is the picture's bit 0 and plane 1 its bit 1, each 480 rows of
// 80 bytes, most significant bit leftmost.
#pragma once

#include <cstdint>
#include <vector>

namespace sg::content {

constexpr int CREDITS_PICTURE_WIDTH = 640, CREDITS_PICTURE_HEIGHT = 480;

// The picture as colour indices 0..3, row-major.
std::vector<uint8_t> credits_picture();

std::vector<uint8_t> make_credits_plane0();
std::vector<uint8_t> make_credits_plane1();

}  // namespace sg::content
