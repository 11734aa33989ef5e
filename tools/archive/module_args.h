// What the song commands (export-module, module-info, render-module) share:
// the entries that are songs, and a song entry's decoded bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive_io.h"
#include "commands.h"

namespace sg::tools {

// The show's two songs.
constexpr Entry SONG_ENTRIES[] = {Entry::first_song, Entry::second_song};
bool is_song_entry(ArchiveIndex i);

// Entry `a.entry`'s decoded bytes from the archive `a.from`; nothing with
// `error` set.
std::optional<std::vector<uint8_t>> module_entry(const CommandArgs& a, std::string& error);

}  // namespace sg::tools
