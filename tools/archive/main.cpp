// sandglass-archive: looks into, takes apart and puts together the archive
// that the show carries on its executable.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"

namespace sg::tools {
// Each command's entry point, defined in its own file.
}  // namespace sg::tools

namespace {

using sg::tools::Command;

// The table of subcommands (one line each).
const Command COMMANDS[] = {
    {"help", "", "this list", nullptr},
};

void print_help() {
    std::printf("usage: sandglass-archive COMMAND [ARGS]\n\ncommands:\n");
    for (const Command& c : COMMANDS)
        std::printf("  %-14s %-28s %s\n", c.name, c.usage, c.summary);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") ||
        !std::strcmp(argv[1], "-h")) {
        print_help();
        return argc < 2 ? 2 : 0;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const Command& c : COMMANDS) {
        if (c.run && !std::strcmp(argv[1], c.name)) return c.run(args);
    }
    std::fprintf(stderr, "sandglass-archive: unknown command '%s' (try --help)\n", argv[1]);
    return 2;
}
