// sandglass-archive's subcommands. Each lives in a file of its own and is
// listed once in the table in archive_main.cpp with the command line it takes; main
// checks that line with the programs' shared parser (status 64 when it is
// bad, the command's help for --help) before the command runs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "cli/option_parser.h"

namespace sg::tools {

// A command's line once checked.
struct CommandArgs {
    std::vector<std::string> positional;  // N, when the command takes one, is `entry`
    ArchiveIndex entry = 0;
    std::filesystem::path from;  // --from, else the show beside the tool
    bool from_given = false;
    std::vector<std::pair<std::string, std::string>> options;  // the others: name, value

    bool has(std::string_view name) const;
    std::optional<std::string> value(std::string_view name) const;
};

struct Command {
    const char* name;
    const char* usage;    // the arguments, for the help
    const char* summary;  // one line
    std::span<const cli::OptionSpec> options;  // beside --help
    size_t min_positional = 0, max_positional = 0;
    bool entry_first = false;  // the first positional argument is an entry number
    bool songs_only = false;   // ... and it must be one of the songs
    int (*run)(const CommandArgs& args) = nullptr;  // exit status
};

// "sandglass-archive: NAME: MESSAGE (see NAME --help)" on stderr; the usage status.
int usage_error(std::string_view command, const std::string& message);

}  // namespace sg::tools
