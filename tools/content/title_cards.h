// The title-cards part's two pictures: the 320x94 title strip (Entry::title_strip),
// gold lettering on a lapis band with its subtitle below in the grey ramp
// 97..111, and the 320x200 title picture (Entry::title_picture), an hourglass standing
// on moonlit dunes under the stars. Both in mode 13h's pixels, 1.2 times as
// tall as wide.
#pragma once

#include <cstdint>
#include <vector>

namespace sg::content {

std::vector<uint8_t> make_title_strip();
std::vector<uint8_t> make_title_picture();

}  // namespace sg::content
