// The two songs of the archive: entry 3 (the first song, under the first six
// parts) and entry 58 (the second song, from the flight to the credits).
#pragma once

#include <cstdint>
#include <vector>

#include "content/songs/module_writer.h"

namespace sg::content::songs {

ModuleLayout song1_layout();
ModuleLayout song2_layout();

std::vector<uint8_t> make_song1_module();  // archive entry 3
std::vector<uint8_t> make_song2_module();  // archive entry 58

}  // namespace sg::content::songs
