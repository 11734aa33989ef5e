// extract N FILE [--from ARCHIVE_EXE]: one entry's decoded bytes to FILE ("-"
// for standard output); raw entries as stored.
#include <cstdio>
#include <cstdlib>

#include "archive_io.h"

namespace sg::tools {

int cmd_extract(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::filesystem::path from = default_archive_path();
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--from" && i + 1 < args.size()) from = args[++i];
        else positional.push_back(args[i]);
    }
    char* end = nullptr;
    const long index = positional.size() == 2 ? std::strtol(positional[0].c_str(), &end, 10) : -1;
    if (positional.size() != 2 || *end || index < 0 || index >= long(ARCHIVE_ENTRY_COUNT)) {
        std::fprintf(stderr, "usage: sandglass-archive extract N FILE [--from ARCHIVE_EXE]  (N = 0..68)\n");
        return 2;
    }
    std::string error;
    const auto archive = load_archive(from, error);
    if (!archive) return fail(error);
    const auto bytes = entry_bytes(*archive, ArchiveIndex(index), error);
    if (!bytes) return fail(error);
    if (!write_file(positional[1], *bytes, error)) return fail(error);
    return 0;
}

}  // namespace sg::tools
