// pack BARE_EXE STREAMS_DIR OUT: the bare program with the 69 stored entries
// (STREAMS_DIR/00.lzw .. 68.lzw), the entry check (each entry's CRC-32) and
// the offset table appended, as an executable OUT. Every stream is decoded
// first and must give its entry's size.
#include <cstdio>

#include "archive/crc32.h"
#include "archive_io.h"
#include "cli/output_file.h"
#include "commands.h"
#include "content/entries.h"

namespace sg::tools {

int cmd_pack(const CommandArgs& args) {
    const std::filesystem::path bare = args.positional[0], dir = args.positional[1], out = args.positional[2];
    std::string error;
    const auto program = read_file(bare, error);
    if (!program) return fail(error);

    std::vector<std::vector<uint8_t>> entries;
    EntryCrcs crcs{};
    for (int i = 0; i < int(ARCHIVE_ENTRY_COUNT); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.lzw", i);
        auto stored = read_file(dir / name, error);
        if (!stored) return fail(error);
        const content::EntryInfo& info = content::entry_info(Entry(i));
        size_t size = stored->size();
        crcs[size_t(i)] = crc32_update(0, *stored);
        if (!info.raw) {
            const LzwDecoded d = lzw_decode_bytes(*stored, ENTRY_OUTPUT_LIMIT);
            if (d.status != LzwStatus::ok)
                return fail((dir / name).string() + ": " + lzw_status_text(d.status));
            size = d.bytes.size();
            crcs[size_t(i)] = crc32_update(0, d.bytes);
        }
        if (size != info.decoded_bytes)
            return fail((dir / name).string() + " holds " + std::to_string(size) + " bytes of entry " +
                        std::to_string(i) + ", not " + std::to_string(info.decoded_bytes));
        entries.push_back(std::move(*stored));
    }
    const auto packed = pack_archive(*program, entries, crcs);
    if (!packed) return fail("the archive would pass 4 GB");

    // A new or replaced program file is executable; a device or pipe is written as it is.
    const auto file = cli::OutputFile::open(out.string(), error);
    if (!file) return fail(error);
    if (!file->direct()) file->set_mode(0755);
    if (!file->write(packed->data(), packed->size()) || !file->commit()) return fail(file->error());
    return 0;
}

}  // namespace sg::tools
