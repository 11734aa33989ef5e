// The 30 lens frames (Entry::lens_frames_0 and the five entries after it,
// LENS_FRAMES_PER_ENTRY 320x200 frames each, in order): a gold-rimmed glass lens turning in front of a stone wall painted
// lapis blue with gilded stars, in the lens palette. The motion eases in and
// out at both ends, since the part plays the frames forward and then back.
#pragma once

#include <cstdint>
#include <vector>

#include "show/frame_store.h"

namespace sg::content {

// Frames first .. first + count - 1, 64,000 bytes each, back to back.
std::vector<uint8_t> make_lens_frames(int first = 0, int count = LENS_FRAME_COUNT);
// Entry entry_after(Entry::lens_frames_0, j): its LENS_FRAMES_PER_ENTRY frames.
std::vector<uint8_t> make_lens_entry(int j);

}  // namespace sg::content
