#include "module_args.h"

#include <algorithm>
#include <cstdlib>

namespace sg::tools {

std::optional<ModuleArgs> parse_module_args(const std::vector<std::string>& args, size_t positional,
                                            const std::vector<std::string>& value_options) {
    ModuleArgs a;
    std::vector<std::string> plain;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--from" && i + 1 < args.size()) {
            a.from = args[++i];
        } else if (std::find(value_options.begin(), value_options.end(), args[i]) != value_options.end()) {
            if (i + 1 >= args.size()) return std::nullopt;
            a.options.push_back(args[i]);
            a.options.push_back(args[++i]);
        } else if (args[i].size() > 1 && args[i][0] == '-' && args[i] != "-") {
            return std::nullopt;
        } else {
            plain.push_back(args[i]);
        }
    }
    if (plain.size() != positional + 1) return std::nullopt;
    char* end = nullptr;
    const long index = std::strtol(plain[0].c_str(), &end, 10);
    if (plain[0].empty() || *end || index < 0 || index >= long(ARCHIVE_ENTRY_COUNT)) return std::nullopt;
    a.entry = ArchiveIndex(index);
    a.rest.assign(plain.begin() + 1, plain.end());
    return a;
}

std::optional<std::vector<uint8_t>> module_entry(const ModuleArgs& a, std::string& error) {
    const auto archive = load_archive(a.from, error);
    if (!archive) return std::nullopt;
    return entry_bytes(*archive, a.entry, error);
}

}  // namespace sg::tools
