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
#include "host/seek/where.h"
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
    // --start-at and --until as given; a step's times are found by an
    // unpaced run before the real one (resolve_places in host/session.h).
    std::optional<Where> start_at;
    std::optional<Where> until_at;
    // Where the run's outputs begin (0: at power-on) and end, as virtual
    // times once resolved.
    uint64_t start_pit_clocks = 0;
    std::optional<uint64_t> until_pit_clocks;
    std::vector<Screenshot> screenshots;
    std::optional<std::string> wav_path;
    std::optional<std::string> timeline_path;

    bool fullscreen = false;
    int scale = 0;  // window size in units of 320x240; 0: the default (default_scale)
    bool smooth = false;
    bool exit_at_end = false;
    bool loop = false;  // start the show again after its end
    std::optional<std::string> audio_device;  // by name; none: the default

    bool list_parts = false;
    bool list_audio_devices = false;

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
// --record, a recording that is none of .mp4, .mkv, .webm and .gif, and two outputs
// naming one file.
ParseResult parse_command_line(std::span<const std::string> args);

// "HH:MM:SS.hh" (or "HH:MM:SS") as hundredths since midnight.
std::optional<uint32_t> parse_clock(std::string_view text);

// The text of --help.
std::string usage_text();

}  // namespace sg::host
