// export-module N FILE [--from ARCHIVE_EXE]: entry N as a tracker file, S3M
// for FILE.s3m, XM for FILE.xm (any case), with the song's title. What the
// format cannot hold exactly is listed on stderr.
#include <cstdio>

#include "cli/output_file.h"
#include "module_args.h"
#include "music/s3m_writer.h"
#include "music/xm_writer.h"

namespace sg::tools {

int cmd_export_module(const CommandArgs& args) {
    const std::string& file = args.positional[1];
    // XM only for a name that says so; a pipe or device gets S3M.
    const bool xm = cli::lower_suffix(file) == ".xm";
    if (!xm && !cli::output_name_fits(file, ".s3m"))
        return usage_error("export-module", "'" + file + "': the file name must end in .s3m or .xm");
    std::string error;
    const auto bytes = module_entry(args, error);
    if (!bytes) return fail(error);
    const std::string title(song_title(args.entry));
    const ModuleImage module(*bytes);
    const ExportedSong song = xm ? export_xm(module, title) : export_s3m(module, title);
    for (const std::string& note : song.approximations)
        std::fprintf(stderr, "sandglass-archive: %s: %s\n", xm ? "XM" : "S3M", note.c_str());
    if (!write_file(file, song.bytes, error)) return fail(error);
    return 0;
}

}  // namespace sg::tools
