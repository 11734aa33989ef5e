#include "module_args.h"

#include <algorithm>

#include "archive_io.h"

namespace sg::tools {

bool is_song_entry(ArchiveIndex i) {
    return std::find(std::begin(SONG_ENTRIES), std::end(SONG_ENTRIES), Entry(i)) != std::end(SONG_ENTRIES);
}

std::optional<std::vector<uint8_t>> module_entry(const CommandArgs& a, std::string& error) {
    const auto archive = load_archive(a.from, error);
    if (!archive) return std::nullopt;
    return entry_bytes(*archive, a.entry, error);
}

}  // namespace sg::tools
