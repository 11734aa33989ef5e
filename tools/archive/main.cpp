// sandglass-archive: looks into, takes apart and puts together the archive
// that the show carries on its executable.
#include <cstdio>
#include <string>
#include <vector>

#include "archive_io.h"
#include "commands.h"
#include "module_args.h"
#include "program/exit_status.h"

namespace sg::tools {
// Each command's entry point, defined in its own file.
int cmd_list(const CommandArgs& args);
int cmd_extract(const CommandArgs& args);
int cmd_lzw_decode(const CommandArgs& args);
int cmd_lzw_encode(const CommandArgs& args);
int cmd_pack(const CommandArgs& args);
int cmd_export_module(const CommandArgs& args);
int cmd_module_info(const CommandArgs& args);
int cmd_render_module(const CommandArgs& args);
int cmd_export_png(const CommandArgs& args);

bool CommandArgs::has(std::string_view name) const {
    for (const auto& [n, v] : options)
        if (n == name) return true;
    return false;
}

std::optional<std::string> CommandArgs::value(std::string_view name) const {
    std::optional<std::string> found;
    for (const auto& [n, v] : options)
        if (n == name) found = v;  // the last one given counts
    return found;
}

int usage_error(std::string_view command, const std::string& message) {
    std::fprintf(stderr, "sandglass-archive: %.*s: %s (see sandglass-archive %.*s --help)\n",
                 int(command.size()), command.data(), message.c_str(), int(command.size()), command.data());
    return EXIT_USAGE;
}

}  // namespace sg::tools

namespace {

using sg::cli::OptionSpec;
using sg::tools::Command;
using sg::tools::CommandArgs;

// Index 0 is --help in every command's table.
constexpr OptionSpec HELP{"help", 'h', "", "print this command's help and exit"};
constexpr OptionSpec FROM{"from", 0, "ARCHIVE_EXE", "read that file's archive instead of the show beside the tool"};
constexpr OptionSpec PLAIN_OPTIONS[] = {HELP};
constexpr OptionSpec FROM_OPTIONS[] = {HELP, FROM};
constexpr OptionSpec PNG_OPTIONS[] = {
    HELP, FROM, {"generate", 0, "", "make the entry with the content generator instead of reading it"}};
constexpr OptionSpec RENDER_OPTIONS[] = {
    HELP, FROM, {"seconds", 0, "S", "play for S seconds (0 < S <= 3600) instead of once round"}};

// The table of subcommands (one line each).
const Command COMMANDS[] = {
    {"list", "[FILE]", "entries with offsets and sizes", PLAIN_OPTIONS, 0, 1, false, false,
     sg::tools::cmd_list},
    {"extract", "N FILE [--from ARCHIVE_EXE]", "one entry's decoded bytes", FROM_OPTIONS, 2, 2, true,
     false, sg::tools::cmd_extract},
    {"lzw-decode", "< STREAM > BYTES", "decode one raw LZW stream", PLAIN_OPTIONS, 0, 0, false, false,
     sg::tools::cmd_lzw_decode},
    {"lzw-encode", "< BYTES > STREAM", "encode bytes as one raw LZW stream", PLAIN_OPTIONS, 0, 0, false,
     false, sg::tools::cmd_lzw_encode},
    {"pack", "BARE_EXE STREAMS_DIR OUT", "append the streams and offset table", PLAIN_OPTIONS, 3, 3,
     false, false, sg::tools::cmd_pack},
    {"export-module", "N FILE [--from ARCHIVE_EXE]", "a song as S3M (or XM for FILE.xm)", FROM_OPTIONS,
     2, 2, true, true, sg::tools::cmd_export_module},
    {"module-info", "N [--from ARCHIVE_EXE]", "a song's counts and the limits it breaks", FROM_OPTIONS, 1,
     1, true, true, sg::tools::cmd_module_info},
    {"render-module", "N FILE.wav [--seconds S] [--from ARCHIVE_EXE]", "play a song offline to a WAV file",
     RENDER_OPTIONS, 2, 2, true, true, sg::tools::cmd_render_module},
    {"export-png", "N FILE [--from EXE | --generate]", "a picture, frame, sprite or object as PNG",
     PNG_OPTIONS, 2, 2, true, false, sg::tools::cmd_export_png},
};

std::string help_text() {
    std::string text = "usage: sandglass-archive COMMAND [ARGS]\n\ncommands:\n";
    char line[160];
    for (const Command& c : COMMANDS) {
        std::snprintf(line, sizeof line, "  %-14s %-28s %s\n", c.name, c.usage, c.summary);
        text += line;
    }
    text +=
        "\n  -h, --help     this list; COMMAND --help for one command\n"
        "  -V, --version  the version\n\n"
        "N is an entry number, 0..68 (the songs are 3 and 58). Exit status: 0 done,\n"
        "1 module-info found a broken limit, 3 an error, 64 a bad command line.\n";
    return text;
}

std::string command_help(const Command& c) {
    return "usage: sandglass-archive " + std::string(c.name) + " " + c.usage + "\n" + c.summary + "\n\n" +
           sg::cli::options_help(c.options, 28);
}

int run_command(const Command& c, const std::vector<std::string>& args) {
    const sg::cli::ParsedLine line = sg::cli::parse_options(args, c.options, true);
    if (!line.ok()) return sg::tools::usage_error(c.name, line.error);
    if (line.has(0)) {
        std::fputs(command_help(c).c_str(), stdout);
        return 0;
    }
    if (line.positional.size() < c.min_positional || line.positional.size() > c.max_positional)
        return sg::tools::usage_error(c.name, "expected " + std::string(c.usage));
    CommandArgs a;
    a.positional = line.positional;
    a.from = sg::tools::default_archive_path();
    for (const sg::cli::ParsedOption& o : line.options) {
        const std::string name(c.options[o.spec].name);
        if (name == "from") {
            if (o.value.empty()) return sg::tools::usage_error(c.name, "--from: the file name is empty");
            a.from = o.value;
            a.from_given = true;
        }
        a.options.emplace_back(name, o.value);
    }
    if (c.entry_first) {
        const auto n = sg::cli::parse_whole_number(a.positional[0], 0, sg::ARCHIVE_ENTRY_COUNT - 1);
        if (!n)
            return sg::tools::usage_error(c.name, "'" + a.positional[0] + "' is not an entry number 0.." +
                                                      std::to_string(sg::ARCHIVE_ENTRY_COUNT - 1));
        a.entry = sg::ArchiveIndex(*n);
        if (c.songs_only && !sg::tools::is_song_entry(a.entry))
            return sg::tools::usage_error(c.name, "entry " + a.positional[0] + " (" +
                                                      std::string(sg::archive_entry_name(a.entry)) +
                                                      ") is not a song; the songs are entries 3 and 58");
    }
    return c.run(a);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(help_text().c_str(), stderr);
        return sg::EXIT_USAGE;
    }
    const std::string& name = args[0];
    if (name == "help" || name == "--help" || name == "-h") {
        std::fputs(help_text().c_str(), stdout);
        return 0;
    }
    if (name == "--version" || name == "-V") {
        std::printf("sandglass-archive %s\n", sg::cli::version());
        return 0;
    }
    for (const Command& c : COMMANDS)
        if (name == c.name) return run_command(c, std::vector<std::string>(args.begin() + 1, args.end()));
    std::fprintf(stderr, "sandglass-archive: unknown command '%s' (see sandglass-archive --help)\n", name.c_str());
    return sg::EXIT_USAGE;
}
