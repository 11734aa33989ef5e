// list [FILE]: the archive's entries with their stream offsets and sizes.
#include <algorithm>
#include <cstdio>

#include "archive_io.h"
#include "commands.h"
#include "content/entries.h"

namespace sg::tools {

int cmd_list(const CommandArgs& args) {
    const std::filesystem::path path =
        args.positional.empty() ? default_archive_path() : std::filesystem::path(args.positional[0]);
    std::string error;
    const auto archive = load_archive(path, error);
    if (!archive) return fail(error);

    std::printf("entry  name            offset   stored  decoded\n");
    bool damaged = false;
    for (ArchiveIndex i = 0; i < ARCHIVE_ENTRY_COUNT; ++i) {
        const auto name = archive_entry_name(i);
        std::printf("%5u  %-12.*s %9u %8zu", unsigned(i), int(name.size()), name.data(),
                    archive->layout.offsets[i], archive->stored(i).size());
        if (content::entry_info(Entry(i)).raw) {
            std::printf("        -  raw\n");
            continue;
        }
        const auto bytes = entry_bytes(*archive, i, error);
        if (!bytes) {
            std::printf("        ?  damaged: %s\n", lzw_status_text(lzw_decode_bytes(archive->stream_from(i),
                                                                                    ENTRY_OUTPUT_LIMIT).status));
            damaged = true;
            continue;
        }
        const bool blank = std::all_of(bytes->begin(), bytes->end(), [](uint8_t b) { return b == 0; });
        std::printf(" %8zu%s\n", bytes->size(), blank ? "  blank" : "");
    }
    return damaged ? 3 : 0;
}

}  // namespace sg::tools
