// Entry::ripple_picture: the rippling-logo part's two pictures, stacked: rows
// 0..104 the wordmark "SANDGLASS", rows 105..199 the word "ETERNITY", both in
// the ripple palette, shown in the 320x400 mode (a pixel is 0.6 times as tall
// as it is wide).
#pragma once

#include <cstdint>
#include <vector>

namespace sg::content {

constexpr int RIPPLE_LOGO_ROWS = 105;
constexpr int RIPPLE_WORD_ROWS = 95;

std::vector<uint8_t> make_ripple_pictures();

}  // namespace sg::content
