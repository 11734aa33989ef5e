// extract N FILE [--from ARCHIVE_EXE]: one entry's decoded bytes to FILE ("-"
// for standard output); raw entries as stored.
#include "archive_io.h"
#include "commands.h"

namespace sg::tools {

int cmd_extract(const CommandArgs& args) {
    std::string error;
    const auto archive = load_archive_for_entry(args.from, args.entry, error);
    if (!archive) return fail(error);
    const auto bytes = entry_bytes(*archive, args.entry, error);
    if (!bytes) return fail(error);
    if (!write_file(args.positional[1], *bytes, error)) return fail(error);
    return 0;
}

}  // namespace sg::tools
