// sandglass-archive: looks into, takes apart and puts together the archive
// that the show carries on its executable.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"

namespace sg::tools {
// Each command's entry point, defined in its own file.
int cmd_list(const std::vector<std::string>& args);
int cmd_extract(const std::vector<std::string>& args);
int cmd_lzw_decode(const std::vector<std::string>& args);
int cmd_lzw_encode(const std::vector<std::string>& args);
int cmd_pack(const std::vector<std::string>& args);
int cmd_export_module(const std::vector<std::string>& args);
int cmd_module_info(const std::vector<std::string>& args);
int cmd_render_module(const std::vector<std::string>& args);
int cmd_export_png(const std::vector<std::string>& args);
}  // namespace sg::tools

namespace {

using sg::tools::Command;

// The table of subcommands (one line each).
const Command COMMANDS[] = {
    {"help", "", "this list", nullptr},
    {"list", "[FILE]", "entries with offsets and sizes", sg::tools::cmd_list},
    {"extract", "N FILE [--from ARCHIVE_EXE]", "one entry's decoded bytes", sg::tools::cmd_extract},
    {"lzw-decode", "< STREAM > BYTES", "decode one raw LZW stream", sg::tools::cmd_lzw_decode},
    {"lzw-encode", "< BYTES > STREAM", "encode bytes as one raw LZW stream", sg::tools::cmd_lzw_encode},
    {"pack", "BARE_EXE STREAMS_DIR OUT", "append the streams and offset table", sg::tools::cmd_pack},
    {"export-module", "N FILE [--from ARCHIVE_EXE]", "a song as S3M (or XM for FILE.xm)", sg::tools::cmd_export_module},
    {"module-info", "N [--from ARCHIVE_EXE]", "a song's counts and the limits it breaks", sg::tools::cmd_module_info},
    {"render-module", "N FILE.wav [--seconds S]", "play a song offline to a WAV file", sg::tools::cmd_render_module},
    {"export-png", "N FILE [--from EXE|--generate]", "a picture, frame, sprite or object as PNG", sg::tools::cmd_export_png},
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
