#include "host/options.h"

#include <charconv>
#include <cmath>
#include <functional>

#include "pc/machine.h"

namespace sg::host {

namespace {

constexpr double MAX_SECONDS = 86'400.0;  // a day of virtual time
constexpr int MAX_SCALE = 8;

std::optional<long long> parse_integer(std::string_view text, int base = 10) {
    long long value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (text.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(first, last, value, base);
    if (ec != std::errc() || end != last) return std::nullopt;
    return value;
}

// A plain decimal number: digits with an optional fraction, no sign, no
// exponent, no "inf" or "nan".
std::optional<double> parse_decimal(std::string_view text) {
    if (text.empty() || text.front() == '.' || text.back() == '.') return std::nullopt;
    for (char c : text)
        if ((c < '0' || c > '9') && c != '.') return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<uint64_t> parse_seconds(std::string_view text) {
    const auto seconds = parse_decimal(text);
    if (!seconds || *seconds > MAX_SECONDS) return std::nullopt;
    return uint64_t(std::llround(*seconds * double(pc::PIT_INPUT_HZ)));
}

struct Parser {
    std::span<const std::string> args;
    size_t next = 0;
    ParseResult result;

    bool fail(std::string message) {
        if (result.error.empty()) result.error = std::move(message);
        return false;
    }
};

using Handler = std::function<bool(Parser&, Options&, std::string_view value)>;

struct OptionSpec {
    std::string_view name;
    bool takes_value;
    std::string_view value_name;
    std::string_view help;
    Handler handle;
};

bool bad_value(Parser& p, std::string_view name, std::string_view value, std::string_view want) {
    return p.fail("--" + std::string(name) + ": '" + std::string(value) + "' is not " +
                  std::string(want));
}

// An option that sets a switch of the host's.
Handler switch_on(bool Options::*flag) {
    return [flag](Parser&, Options& o, std::string_view) {
        o.*flag = true;
        return true;
    };
}

// An option naming an output file.
Handler file_name(std::optional<std::string> Options::*path, std::string_view option) {
    return [path, option](Parser& p, Options& o, std::string_view v) {
        if (v.empty()) return p.fail("--" + std::string(option) + ": the file name is empty");
        o.*path = std::string(v);
        return true;
    };
}

const std::vector<OptionSpec>& option_table() {
    static const std::vector<OptionSpec> table = {
        // ---- the machine ----
        {"protected-mode", false, "", "a memory manager runs DOS in virtual-8086 mode",
         [](Parser&, Options& o, std::string_view) {
             o.machine.protected_mode = true;
             return true;
         }},
        {"no-xms", false, "", "no XMS driver",
         [](Parser&, Options& o, std::string_view) {
             o.machine.xms_present = false;
             return true;
         }},
        {"xms-kb", true, "N", "free extended memory in KB, 0..65535 (default 15360)",
         [](Parser& p, Options& o, std::string_view v) {
             const auto n = parse_integer(v);
             if (!n || *n < 0 || *n > 65535) return bad_value(p, "xms-kb", v, "a size 0..65535");
             o.machine.xms_kb = uint32_t(*n);
             return true;
         }},
        {"vesa", true, "KIND",
         "the VESA BIOS: normal, absent, info-fails, no-signature, no-mode, window-read-only",
         [](Parser& p, Options& o, std::string_view v) {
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
                     return true;
                 }
             }
             return bad_value(p, "vesa", v, "one of normal, absent, info-fails, no-signature, "
                                            "no-mode, window-read-only");
         }},
        {"vesa-granularity", true, "KB", "the VESA window granularity: 1, 2, 4, 8, 16, 32 or 64",
         [](Parser& p, Options& o, std::string_view v) {
             const auto n = parse_integer(v);
             if (!n || *n < 1 || *n > 64 || (*n & (*n - 1)) != 0)
                 return bad_value(p, "vesa-granularity", v, "1, 2, 4, 8, 16, 32 or 64");
             o.machine.vesa_granularity_kb = uint16_t(*n);
             return true;
         }},
        {"cpu-speed", true, "X", "CPU speed as a multiple of the default machine, 0.01..100",
         [](Parser& p, Options& o, std::string_view v) {
             const auto x = parse_decimal(v);
             if (!x || *x < 0.01 || *x > 100.0)
                 return bad_value(p, "cpu-speed", v, "a factor 0.01..100");
             o.machine.cpu_speed = *x;
             return true;
         }},
        {"clock", true, "HH:MM:SS.hh", "the PC's time of day at power-on (default: local time)",
         [](Parser& p, Options& o, std::string_view v) {
             const auto h = parse_clock(v);
             if (!h) return bad_value(p, "clock", v, "a time HH:MM:SS.hh");
             o.clock_hundredths = *h;
             return true;
         }},
        {"no-gus", false, "", "no sound card (the show runs silently)",
         [](Parser&, Options& o, std::string_view) {
             o.machine.gus_present = false;
             return true;
         }},
        {"gus-base", true, "HEX", "the sound card's base port: 210, 220, 230, 240, 250 or 260",
         [](Parser& p, Options& o, std::string_view v) {
             std::string_view digits = v;
             if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
             const auto n = parse_integer(digits, 16);
             if (!n || *n < 0x210 || *n > 0x260 || (*n & 0xF) != 0)
                 return bad_value(p, "gus-base", v, "210, 220, 230, 240, 250 or 260");
             o.machine.gus_base = uint16_t(*n);
             return true;
         }},
        {"monitor", true, "multisync|fixed",
         "fixed (default) letterboxes 400 lines sent with 480-line sync; multisync fills",
         [](Parser& p, Options& o, std::string_view v) {
             if (v == "multisync") {
                 o.machine.multisync_monitor = true;
             } else if (v == "fixed") {
                 o.machine.multisync_monitor = false;
             } else {
                 return bad_value(p, "monitor", v, "multisync or fixed");
             }
             return true;
         }},
        // ---- how to run ----
        {"headless", false, "", "offline, no window, no file; the text still goes to stdout",
         switch_on(&Options::headless)},
        {"record", true, "FILE",
         "offline into a video: MP4 (H.264, AAC), lossless MKV (FFV1, FLAC) for *.mkv",
         file_name(&Options::record_path, "record")},
        {"until", true, "SECONDS", "switch the machine off at that virtual time",
         [](Parser& p, Options& o, std::string_view v) {
             const auto t = parse_seconds(v);
             if (!t || *t == 0) return bad_value(p, "until", v, "a time in seconds above 0");
             o.until_pit_clocks = *t;
             return true;
         }},
        {"screenshot", true, "SECONDS=FILE.png",
         "save the picture shown at that virtual time as PNG (repeatable)",
         [](Parser& p, Options& o, std::string_view v) {
             const size_t eq = v.find('=');
             if (eq == std::string_view::npos || eq + 1 == v.size())
                 return bad_value(p, "screenshot", v, "SECONDS=FILE.png");
             const auto t = parse_seconds(v.substr(0, eq));
             if (!t) return bad_value(p, "screenshot", v, "SECONDS=FILE.png");
             o.screenshots.push_back({*t, std::string(v.substr(eq + 1))});
             return true;
         }},
        {"wav", true, "FILE", "write the sound alone as a 16-bit stereo 44,100 Hz WAV file",
         file_name(&Options::wav_path, "wav")},
        {"timeline", true, "FILE",
         "write the show's timing (steps, song cues, frames drawn) to FILE as it runs",
         file_name(&Options::timeline_path, "timeline")},
        {"fullscreen", false, "", "start in fullscreen (F11 or Alt+Enter toggles)",
         switch_on(&Options::fullscreen)},
        {"scale", true, "N", "window size N x 320x240, N = 1..8 (default 3)",
         [](Parser& p, Options& o, std::string_view v) {
             const auto n = parse_integer(v);
             if (!n || *n < 1 || *n > MAX_SCALE) return bad_value(p, "scale", v, "a factor 1..8");
             o.scale = int(*n);
             return true;
         }},
        {"smooth", false, "", "smooth (linear) scaling instead of sharp pixels",
         switch_on(&Options::smooth)},
        {"exit-at-end", false, "", "close the window when the show ends instead of waiting",
         switch_on(&Options::exit_at_end)},
        {"help", false, "", "print this help and exit", switch_on(&Options::help)},
        {"version", false, "", "print the version and exit", switch_on(&Options::version)},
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

ParseResult parse_command_line(std::span<const std::string> args) {
    Parser p{args, 0, {}};
    Options& o = p.result.options;
    while (p.next < args.size()) {
        const std::string_view arg = args[p.next++];
        if (!arg.starts_with("--") || arg.size() == 2) {
            p.fail("unexpected argument '" + std::string(arg) + "' (see --help)");
            break;
        }
        std::string_view name = arg.substr(2);
        std::optional<std::string_view> inline_value;
        if (const size_t eq = name.find('='); eq != std::string_view::npos) {
            inline_value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : option_table())
            if (s.name == name) spec = &s;
        if (!spec) {
            p.fail("unknown option --" + std::string(name) + " (see --help)");
            break;
        }
        std::string_view value;
        if (spec->takes_value) {
            if (inline_value) {
                value = *inline_value;
            } else if (p.next < args.size()) {
                value = args[p.next++];
            } else {
                p.fail("--" + std::string(name) + " needs a value (" +
                       std::string(spec->value_name) + ")");
                break;
            }
        } else if (inline_value) {
            p.fail("--" + std::string(name) + " takes no value");
            break;
        }
        if (!spec->handle(p, o, value)) break;
    }
    if (p.result.ok() && o.headless && o.record_path)
        p.fail("--headless and --record exclude each other");
    return p.result;
}

std::string usage_text() {
    std::string text =
        "Usage: sandglass [OPTION]...\n"
        "Plays the Sandglass show in a window with sound, or offline into files.\n"
        "The options set up the PC the show runs on and how the host runs it.\n\n";
    for (const OptionSpec& s : option_table()) {
        std::string left = "  --" + std::string(s.name);
        if (s.takes_value) left += " " + std::string(s.value_name);
        if (left.size() < 30) left.resize(30, ' ');
        else left += "\n" + std::string(30, ' ');
        text += left + std::string(s.help) + "\n";
    }
    text +=
        "\nIn a window: Escape or closing the window switches the PC off; F11 or\n"
        "Alt+Enter toggles fullscreen. Without a display, the show is recorded to\n"
        "sandglass.mp4. Times are virtual seconds from power-on.\n\n"
        "Exit status: the program's own (0 normal end, 1 \"DOS error !\", 2 a machine\n"
        "the show refuses); 3 a host error (no ffmpeg, a file that cannot be\n"
        "written, ffmpeg failed); 64 a bad command line.\n";
    return text;
}

}  // namespace sg::host
