// export-module N FILE [--from ARCHIVE_EXE]: entry N as a tracker file, S3M
// unless FILE ends in .xm. What the format cannot hold exactly is listed on
// stderr.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "module_args.h"
#include "music/s3m_writer.h"
#include "music/xm_writer.h"

namespace sg::tools {

int cmd_export_module(const CommandArgs& args) {
    std::string error;
    const auto bytes = module_entry(args, error);
    if (!bytes) return fail(error);
    std::string file = args.positional[1];
    std::string lower = file;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const bool xm = lower.size() >= 3 && lower.compare(lower.size() - 3, 3, ".xm") == 0;
    const std::string title(archive_entry_name(args.entry));
    const ModuleImage module(*bytes);
    const ExportedSong song = xm ? export_xm(module, title) : export_s3m(module, title);
    for (const std::string& note : song.approximations)
        std::fprintf(stderr, "sandglass-archive: %s: %s\n", xm ? "XM" : "S3M", note.c_str());
    if (!write_file(file, song.bytes, error)) return fail(error);
    return 0;
}

}  // namespace sg::tools
