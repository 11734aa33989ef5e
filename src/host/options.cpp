#include "host/options.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include "cli/option_parser.h"
#include "cli/output_file.h"
#include "host/record/recorder.h"
#include "host/seek/where.h"
#include "pc/machine.h"

namespace sg::host {

namespace {

constexpr double MAX_SECONDS = 86'400.0;  // a day of virtual time
constexpr int MAX_SCALE = 8;

// Hexadecimal digits only (the sound card's port).
std::optional<long long> parse_hex(std::string_view text) {
    long long value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (text.empty() || text.size() > 8 || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    const auto [end, ec] = std::from_chars(first, last, value, 16);
    if (ec != std::errc() || end != last) return std::nullopt;
    return value;
}

std::optional<uint64_t> parse_seconds(std::string_view text) {
    const auto seconds = cli::parse_decimal(text);
    if (!seconds || *seconds > MAX_SECONDS) return std::nullopt;
    return uint64_t(std::llround(*seconds * double(pc::PIT_INPUT_HZ)));
}

// What an option does with its value: empty when it took it, else the reason.
using Handler = std::function<std::string(Options&, std::string_view value)>;

struct HostOption {
    cli::OptionSpec spec;
    Handler handle;
};

std::string bad_value(std::string_view name, std::string_view value, std::string_view want) {
    return "--" + std::string(name) + ": '" + std::string(value) + "' is not " + std::string(want);
}

// An option that sets a switch of the host's.
Handler switch_on(bool Options::*flag) {
    return [flag](Options& o, std::string_view) {
        o.*flag = true;
        return std::string();
    };
}

// An option naming an output file.
Handler file_name(std::optional<std::string> Options::*path, std::string_view option) {
    return [path, option](Options& o, std::string_view v) {
        if (v.empty()) return "--" + std::string(option) + ": the file name is empty";
        o.*path = std::string(v);
        return std::string();
    };
}

const std::vector<HostOption>& option_table() {
    static const std::vector<HostOption> table = {
        // ---- the machine ----
        {{"protected-mode", 0, "", "a memory manager runs DOS in virtual-8086 mode"},
         [](Options& o, std::string_view) {
             o.machine.protected_mode = true;
             return std::string();
         }},
        {{"no-xms", 0, "", "no XMS driver"},
         [](Options& o, std::string_view) {
             o.machine.xms_present = false;
             return std::string();
         }},
        {{"xms-kb", 0, "N", "free extended memory in KB, 0..65535 (default 15360)"},
         [](Options& o, std::string_view v) {
             const auto n = cli::parse_whole_number(v, 0, 65535);
             if (!n) return bad_value("xms-kb", v, "a size 0..65535");
             o.machine.xms_kb = uint32_t(*n);
             return std::string();
         }},
        {{"vesa", 0, "KIND",
         "the VESA BIOS: normal, absent, info-fails, no-signature, no-mode, window-read-only"},
         [](Options& o, std::string_view v) {
             static const std::pair<std::string_view, pc::VesaKind> kinds[] = {
                 {"normal", pc::VesaKind::normal},
                 {"absent", pc::VesaKind::absent},
                 {"info-fails", pc::VesaKind::info_fails},
                 {"no-signature", pc::VesaKind::no_signature},
                 {"no-mode", pc::VesaKind::no_mode},
                 {"window-read-only", pc::VesaKind::window_read_only},
             };
             for (const auto& [name, kind] : kinds) {
                 if (v == name) {
                     o.machine.vesa = kind;
                     return std::string();
                 }
             }
             return bad_value("vesa", v, "one of normal, absent, info-fails, no-signature, "
                                            "no-mode, window-read-only");
         }},
        {{"vesa-granularity", 0, "KB", "the VESA window granularity: 1, 2, 4, 8, 16, 32 or 64"},
         [](Options& o, std::string_view v) {
             const auto n = cli::parse_whole_number(v, 1, 64);
             if (!n || (*n & (*n - 1)) != 0)
                 return bad_value("vesa-granularity", v, "1, 2, 4, 8, 16, 32 or 64");
             o.machine.vesa_granularity_kb = uint16_t(*n);
             return std::string();
         }},
        {{"cpu-speed", 0, "X", "CPU speed as a multiple of the default machine, 0.01..100"},
         [](Options& o, std::string_view v) {
             const auto x = cli::parse_decimal(v);
             if (!x || *x < 0.01 || *x > 100.0)
                 return bad_value("cpu-speed", v, "a factor 0.01..100");
             o.machine.cpu_speed = *x;
             return std::string();
         }},
        {{"clock", 0, "HH:MM:SS.hh", "the PC's time of day at power-on (default: local time)"},
         [](Options& o, std::string_view v) {
             const auto h = parse_clock(v);
             if (!h) return bad_value("clock", v, "a time HH:MM:SS.hh");
             o.clock_hundredths = *h;
             return std::string();
         }},
        {{"no-gus", 0, "", "no sound card (the show runs silently)"},
         [](Options& o, std::string_view) {
             o.machine.gus_present = false;
             return std::string();
         }},
        {{"gus-base", 0, "HEX", "the sound card's base port: 210, 220, 230, 240, 250 or 260"},
         [](Options& o, std::string_view v) {
             std::string_view digits = v;
             if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
             const auto n = parse_hex(digits);
             if (!n || *n < 0x210 || *n > 0x260 || (*n & 0xF) != 0)
                 return bad_value("gus-base", v, "210, 220, 230, 240, 250 or 260");
             o.machine.gus_base = uint16_t(*n);
             return std::string();
         }},
        {{"monitor", 0, "multisync|fixed",
         "fixed (default) letterboxes 400 lines sent with 480-line sync; multisync fills"},
         [](Options& o, std::string_view v) {
             if (v == "multisync") {
                 o.machine.multisync_monitor = true;
             } else if (v == "fixed") {
                 o.machine.multisync_monitor = false;
             } else {
                 return bad_value("monitor", v, "multisync or fixed");
             }
             return std::string();
         }},
        // ---- how to run ----
        {{"headless", 0, "", "offline, no window, no file; the text still goes to stdout"},
         switch_on(&Options::headless)},
        {{"record", 0, "FILE",
         "offline into FILE.mp4 (H.264, AAC), lossless .mkv (FFV1, FLAC), .webm (VP9, Opus) or .gif, "
         "the suffix in any case"},
         file_name(&Options::record_path, "record")},
        {{"start-at", 0, "WHERE",
         "begin at a time (12.5, 90s, 1:30), a step number (11) or a part's name or prefix (zoom)"},
         [](Options& o, std::string_view v) {
             const std::vector<std::string_view> names = run_sequence_names();
             const WhereParse where = parse_where(v, names);
             if (!where.ok()) return "--start-at: " + where.error;
             o.start_at = where.where;
             return std::string();
         }},
        {{"until", 0, "WHERE", "switch the machine off at that time (a plain number: seconds), or at that part's end"},
         [](Options& o, std::string_view v) {
             const std::vector<std::string_view> names = run_sequence_names();
             const WhereParse where = parse_where(v, names, PlainNumber::seconds);
             if (!where.ok()) return "--until: " + where.error;
             if (where.where.kind == Where::Kind::time && where.where.t_pit_clocks == 0)
                 return bad_value("until", v, "a time above 0");
             o.until_at = where.where;
             o.until_pit_clocks.reset();
             if (where.where.kind == Where::Kind::time) o.until_pit_clocks = where.where.t_pit_clocks;
             return std::string();
         }},
        {{"list-parts", 0, "", "print the steps with their start and length, and exit"},
         switch_on(&Options::list_parts)},
        {{"screenshot", 0, "SECONDS=FILE.png",
         "save the picture shown at that virtual time as PNG (repeatable)"},
         [](Options& o, std::string_view v) {
             const size_t eq = v.find('=');
             if (eq == std::string_view::npos || eq + 1 == v.size())
                 return bad_value("screenshot", v, "SECONDS=FILE.png");
             const auto t = parse_seconds(v.substr(0, eq));
             if (!t) return bad_value("screenshot", v, "SECONDS=FILE.png");
             // A picture is a PNG: the name says so (a pipe or device may take it as it is).
             if (!cli::output_name_fits(std::string(v.substr(eq + 1)), ".png"))
                 return "--screenshot: " + std::string(v.substr(eq + 1)) + " does not end in .png";
             o.screenshots.push_back({*t, std::string(v.substr(eq + 1))});
             return std::string();
         }},
        {{"wav", 0, "FILE", "write the sound alone as a 16-bit stereo 44,100 Hz WAV file (- for standard output, the show's text then on standard error)"},
         file_name(&Options::wav_path, "wav")},
        {{"timeline", 0, "FILE",
         "write the show's timing (steps, song cues, frames drawn) to FILE as it runs"},
         file_name(&Options::timeline_path, "timeline")},
        {{"fullscreen", 0, "", "start in fullscreen (F11 or Alt+Enter toggles)"},
         switch_on(&Options::fullscreen)},
        {{"scale", 0, "N", "window size N x 320x240, N = 1..8 (default 4 where it fits, else 3)"},
         [](Options& o, std::string_view v) {
             const auto n = cli::parse_whole_number(v, 1, MAX_SCALE);
             if (!n) return bad_value("scale", v, "a factor 1..8");
             o.scale = int(*n);
             return std::string();
         }},
        {{"smooth", 0, "", "smooth (linear) scaling instead of sharp pixels"},
         switch_on(&Options::smooth)},
        {{"exit-at-end", 0, "", "close the window when the show ends instead of waiting"},
         switch_on(&Options::exit_at_end)},
        {{"loop", 0, "", "in the window, start the show again after its end (--start-at, if given)"},
         switch_on(&Options::loop)},
        {{"audio-device", 0, "NAME", "play the sound on that device (see --list-audio-devices)"},
         [](Options& o, std::string_view v) {
             if (v.empty()) return std::string("--audio-device: the name is empty");
             o.audio_device = std::string(v);
             return std::string();
         }},
        {{"list-audio-devices", 0, "", "print the names of the sound devices, and exit"},
         switch_on(&Options::list_audio_devices)},
        {{"help", 'h', "", "print this help and exit"}, switch_on(&Options::help)},
        {{"version", 'V', "", "print the version and exit"}, switch_on(&Options::version)},
    };
    return table;
}

}  // namespace

std::optional<uint32_t> parse_clock(std::string_view text) {
    // HH:MM:SS with an optional .hh, every field two digits.
    if (text.size() != 8 && text.size() != 11) return std::nullopt;
    if (text[2] != ':' || text[5] != ':' || (text.size() == 11 && text[8] != '.'))
        return std::nullopt;
    auto two = [&](size_t at) -> int {
        const char a = text[at], b = text[at + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
        return (a - '0') * 10 + (b - '0');
    };
    const int h = two(0), m = two(3), s = two(6);
    const int hh = text.size() == 11 ? two(9) : 0;
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || hh < 0) return std::nullopt;
    return uint32_t(((h * 60 + m) * 60 + s) * 100 + hh);
}

namespace {

std::vector<cli::OptionSpec> option_specs() {
    std::vector<cli::OptionSpec> specs;
    for (const HostOption& o : option_table()) specs.push_back(o.spec);
    return specs;
}

bool is_null_device(const std::filesystem::path& p) { return p == "/dev/null"; }

// Two outputs written to one file would overwrite each other; the names are
// compared as the files they stand for (relative or absolute, through links).
std::string shared_output_path(const Options& o) {
    std::vector<std::pair<std::string, std::string>> outputs;  // option, path
    if (o.record_path) outputs.emplace_back("--record", *o.record_path);
    if (o.wav_path) outputs.emplace_back("--wav", *o.wav_path);
    if (o.timeline_path) outputs.emplace_back("--timeline", *o.timeline_path);
    for (const Screenshot& s : o.screenshots) outputs.emplace_back("--screenshot", s.path);
    std::vector<std::filesystem::path> files;
    std::vector<std::optional<std::pair<dev_t, ino_t>>> inodes;  // of regular files there now
    for (const auto& [option, path] : outputs) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec).lexically_normal();
        std::filesystem::path file = std::filesystem::weakly_canonical(absolute, ec);
        if (ec) file = absolute;
        files.push_back(file);
        // Hard links are one file under two names: only the inode tells.
        struct stat st {};
        if (path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            inodes.emplace_back(std::pair(st.st_dev, st.st_ino));
        else
            inodes.emplace_back();
    }
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if ((files[i] == files[j] && !is_null_device(files[i])) || (inodes[i] && inodes[i] == inodes[j]))
                return outputs[j].first + " and " + outputs[i].first + " both write " +
                       outputs[i].second;
    return {};
}

}  // namespace

ParseResult parse_command_line(std::span<const std::string> args) {
    ParseResult result;
    Options& o = result.options;
    const std::vector<cli::OptionSpec> specs = option_specs();
    const cli::ParsedLine line = cli::parse_options(args, specs, false);
    if (!line.ok()) {
        result.error = line.error + " (see --help)";
        return result;
    }
    for (const cli::ParsedOption& given : line.options) {
        result.error = option_table()[given.spec].handle(o, given.value);
        if (!result.ok()) return result;
    }
    if (o.start_at && o.until_at && o.start_at->kind == Where::Kind::time &&
        o.until_at->kind == Where::Kind::time && o.until_at->t_pit_clocks <= o.start_at->t_pit_clocks) {
        result.error = "--until must come after --start-at";
    } else if (o.headless && o.record_path) {
        result.error = "--headless and --record exclude each other";
    } else if (o.record_path && !record_format_for(*o.record_path)) {
        result.error = "--record: " + *o.record_path + " is none of .mp4, .mkv, .webm or .gif";
    } else {
        result.error = shared_output_path(o);
    }
    return result;
}

std::string usage_text() {
    std::string text =
        "Usage: sandglass [OPTION]...\n"
        "Plays the Sandglass show in a window with sound, or offline into files.\n"
        "The options set up the PC the show runs on and how the host runs it.\n\n";
    text += cli::options_help(option_specs());
    text +=
        "\nIn a window: Escape or closing the window switches the PC off; F11 or\n"
        "Alt+Enter toggles fullscreen. The player's keys (none reaches the show):\n"
        "  Space pause and resume    Left/Right 10 s back/forward\n"
        "  Page Up/Page Down or [ ]  the previous/next part's start\n"
        "  Home the beginning        F12 or S a screenshot (sandglass-0001.png, ...)\n"
        "  M mute, + and - volume    Tab the caption (part, time, paused, muted)\n"
        "  and the part list under it: Up/Down choose a part, Enter or a click on\n"
        "  its line goes to its start\n"
        "Without a display, a command line naming outputs of its own (--wav,\n"
        "--timeline, --screenshot) runs as --headless; one naming none records to\n"
        "sandglass.mp4 (or the next free name). An output replaces its file only\n"
        "when the run succeeds. Times are virtual seconds from power-on; WHERE is a\n"
        "time with a decimal point or an s (12.5, 90s) or minutes:seconds (1:30), a\n"
        "step number (11; for --until a plain number is seconds) or a part's name or\n"
        "an unambiguous prefix of it or of one of its words (zoom); --list-parts\n"
        "lists them.\n\n"
        "Exit status: the program's own (0 normal end, 1 \"DOS error !\", 2 a machine\n"
        "the show refuses); 3 a host error (no ffmpeg, a file that cannot be\n"
        "written, ffmpeg failed); 4 the show's program faulted on the PC; 64 a bad\n"
        "command line; 130 interrupted (Ctrl-C or SIGTERM), the outputs finished\n"
        "up to that moment.\n";
    return text;
}

}  // namespace sg::host
