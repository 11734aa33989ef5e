// The arguments the module commands share: an entry number, positional
// arguments, and --from ARCHIVE_EXE; and the entry's decoded bytes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive_io.h"

namespace sg::tools {

struct ModuleArgs {
    ArchiveIndex entry = 0;
    std::vector<std::string> rest;         // the positional arguments after N
    std::vector<std::string> options;      // --name value pairs, flattened
    std::filesystem::path from = default_archive_path();
};

// Reads N, the positional arguments (`positional` of them after N) and the
// options named in `value_options` (each followed by its value); nothing on
// a usage error.
std::optional<ModuleArgs> parse_module_args(const std::vector<std::string>& args, size_t positional,
                                            const std::vector<std::string>& value_options);

// Entry N's decoded bytes from the archive; nothing with `error` set.
std::optional<std::vector<uint8_t>> module_entry(const ModuleArgs& a, std::string& error);

}  // namespace sg::tools
