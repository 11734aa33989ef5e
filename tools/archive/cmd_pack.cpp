// pack BARE_EXE STREAMS_DIR OUT: the bare program with the 69 stored entries
// (STREAMS_DIR/00.lzw .. 68.lzw) and the offset table appended, as an
// executable OUT. Every stream is decoded first and must give its entry's size.
#include <cstdio>

#include "archive_io.h"
#include "commands.h"
#include "content/entries.h"

namespace sg::tools {

int cmd_pack(const CommandArgs& args) {
    const std::filesystem::path bare = args.positional[0], dir = args.positional[1], out = args.positional[2];
    std::string error;
    const auto program = read_file(bare, error);
    if (!program) return fail(error);

    std::vector<std::vector<uint8_t>> entries;
    for (int i = 0; i < int(ARCHIVE_ENTRY_COUNT); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.lzw", i);
        auto stored = read_file(dir / name, error);
        if (!stored) return fail(error);
        const content::EntryInfo& info = content::entry_info(Entry(i));
        size_t size = stored->size();
        if (!info.raw) {
            const LzwDecoded d = lzw_decode_bytes(*stored, ENTRY_OUTPUT_LIMIT);
            if (d.status != LzwStatus::ok)
                return fail((dir / name).string() + ": " + lzw_status_text(d.status));
            size = d.bytes.size();
        }
        if (size != info.decoded_bytes)
            return fail((dir / name).string() + " holds " + std::to_string(size) + " bytes of entry " +
                        std::to_string(i) + ", not " + std::to_string(info.decoded_bytes));
        entries.push_back(std::move(*stored));
    }
    const auto packed = pack_archive(*program, entries);
    if (!packed) return fail("the archive would pass 4 GB");

    const std::filesystem::path temp = out.string() + ".tmp";
    if (!write_file(temp, *packed, error)) return fail(error);
    std::error_code ec;
    std::filesystem::permissions(temp,
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                     std::filesystem::perms::others_exec,
                                 ec);
    if (!ec) std::filesystem::rename(temp, out, ec);
    if (ec) return fail("cannot write " + out.string() + ": " + ec.message());
    return 0;
}

}  // namespace sg::tools
