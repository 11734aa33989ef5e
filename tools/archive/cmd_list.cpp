// list [FILE | --from ARCHIVE_EXE]: the archive's entries with their kinds,
// stream offsets and sizes, and whether each is intact: decoded to its
// entry's size and, where the archive carries the entry check, to its CRC.
// Status 3 when any entry is damaged.
#include <algorithm>
#include <cstdio>

#include "archive_io.h"
#include "commands.h"
#include "content/entries.h"

namespace sg::tools {

namespace {

const char* kind_name(content::EntryKind kind) {
    switch (kind) {
    case content::EntryKind::object:
        return "object";
    case content::EntryKind::picture:
        return "picture";
    case content::EntryKind::planar_bits:
        return "bit-plane";
    case content::EntryKind::sprite:
        return "sprite";
    case content::EntryKind::song:
        return "song";
    case content::EntryKind::other:
        return "other";
    }
    return "?";
}

}  // namespace

int cmd_list(const CommandArgs& args) {
    if (!args.positional.empty() && args.from_given)
        return usage_error("list", "give the archive as FILE or with --from, not both");
    const std::filesystem::path path = args.positional.empty() ? args.from : std::filesystem::path(args.positional[0]);
    std::string error;
    const auto archive = load_archive(path, error);
    if (!archive) return fail(error);

    std::printf("entry  name            offset   stored  decoded  kind       check\n");
    bool damaged = false;
    for (ArchiveIndex i = 0; i < ARCHIVE_ENTRY_COUNT; ++i) {
        const content::EntryInfo& info = content::entry_info(Entry(i));
        std::printf("%5u  %-12.*s %9u %8zu", unsigned(i), int(info.name.size()), info.name.data(),
                    archive->layout.offsets[i], archive->stored(i).size());
        std::vector<uint8_t> bytes;
        if (info.raw) {
            const auto stored = archive->stored(i);
            bytes.assign(stored.begin(), stored.end());
        } else {
            LzwDecoded d = lzw_decode_bytes(archive->stream_from(i), ENTRY_OUTPUT_LIMIT);
            if (d.status != LzwStatus::ok) {
                std::printf("        ?  %-9s  damaged: %s\n", kind_name(info.kind), lzw_status_text(d.status));
                damaged = true;
                continue;
            }
            bytes = std::move(d.bytes);
        }
        const EntryCheck check = entry_check(*archive, i, bytes);
        damaged |= check == EntryCheck::wrong_size || check == EntryCheck::wrong_crc;
        const bool blank = !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
        std::printf(" %8zu  %-9s  %s%s%s\n", bytes.size(), kind_name(info.kind), entry_check_text(check),
                    info.raw ? ", raw" : "", blank ? ", blank" : "");
    }
    if (!archive->layout.crcs) std::printf("The archive carries no entry check: sizes only are checked.\n");
    return damaged ? 3 : 0;
}

}  // namespace sg::tools
