// The two songs of the archive: Entry::first_song (under the first six
// parts) and Entry::second_song (from the flight to the credits).
#pragma once

#include <cstdint>
#include <vector>

#include "content/songs/module_writer.h"

namespace sg::content::songs {

ModuleLayout song1_layout();
ModuleLayout song2_layout();

std::vector<uint8_t> make_song1_module();  // Entry::first_song
std::vector<uint8_t> make_song2_module();  // Entry::second_song

}  // namespace sg::content::songs
