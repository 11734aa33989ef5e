// The command line of `sandglass`. It sets up the machine the show finds (the
// show itself reads none of it) and how the host runs it: in a window in real
// time, or offline into a video file, a WAV file, screenshots or nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/option_parser.h"
#include "host/pacing/program_run.h"
#include "pc/settings.h"

namespace sg::host {

struct Screenshot {
    uint64_t time_pit_clocks = 0;  // the virtual time of the picture to save
    std::string path;
};

struct Options {
    // Machine settings; program_path and power_on_hundredths are filled by
    // the host at start-up (power-on time from `clock` or the local time).
    pc::MachineSettings machine;
    std::optional<uint32_t> clock_hundredths;  // --clock, hundredths since midnight

    bool headless = false;
    std::optional<std::string> record_path;
    // Set by the host, not the command line: the recording must not replace
    // a file of that name (the no-display fallback).
    bool record_keeps_existing = false;
    std::optional<uint64_t> until_pit_clocks;
    std::vector<Screenshot> screenshots;
    std::optional<std::string> wav_path;
    std::optional<std::string> timeline_path;

    bool fullscreen = false;
    int scale = 3;  // window size in units of 320x240
    bool smooth = false;
    bool exit_at_end = false;

    bool help = false;
    bool version = false;

    // Offline: no window and no clock (a recording or a headless run).
    bool offline() const { return headless || record_path.has_value(); }
};

struct ParseResult {
    Options options;
    std::string error;  // empty when the command line is good
    bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name (the conventions of
// cli::parse_options). A repeated option replaces the earlier one, except
// --screenshot, which adds one more. Refused besides: --headless with
// --record, a recording that is neither .mp4 nor .mkv, and two outputs
// naming one file.
ParseResult parse_command_line(std::span<const std::string> args);

// "HH:MM:SS.hh" (or "HH:MM:SS") as hundredths since midnight.
std::optional<uint32_t> parse_clock(std::string_view text);

// The text of --help.
std::string usage_text();

}  // namespace sg::host
