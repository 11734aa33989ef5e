// sandglass-archive's subcommands. Each lives in a file of its own and is
// listed once in the table in main.cpp.
#pragma once

#include <string>
#include <vector>

namespace sg::tools {

struct Command {
    const char* name;
    const char* usage;    // the arguments, for --help
    const char* summary;  // one line
    int (*run)(const std::vector<std::string>& args);  // exit status
};

}  // namespace sg::tools
