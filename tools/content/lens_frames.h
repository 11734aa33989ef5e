// The 30 lens frames (archive entries 32..37, five 320x200 frames each, in
// order): a gold-rimmed glass lens turning in front of a stone wall painted
// lapis blue with gilded stars, in the lens palette. The motion eases in and
// out at both ends, since the part plays the frames forward and then back.
#pragma once

#include <cstdint>
#include <vector>

namespace sg::content {

constexpr int LENS_FRAME_COUNT = 30;
constexpr int LENS_FRAMES_PER_ENTRY = 5;

// Frames first .. first + count - 1, 64,000 bytes each, back to back.
std::vector<uint8_t> make_lens_frames(int first = 0, int count = LENS_FRAME_COUNT);
// Archive entry 32 + j: frames 5j .. 5j + 4.
std::vector<uint8_t> make_lens_entry(int j);

}  // namespace sg::content
