// sandglass in a web page: the PC and the show compiled to WebAssembly. The
// page (index.html) turns its URL options into the arguments below and calls
// main when the show is to start:
//
//   --clock-hundredths N   the PC's time of day at power-on (the page's local
//                          time unless ?clock= fixes it)
//   --sound RATE BUFFER    WebAudio runs at RATE Hz and asks for BUFFER
//                          frames at a time; without it the show is silent
//                          and paced by the page's clock
//   --multisync            the multisync monitor (no letterbox)
//   --bench                unpaced, as fast as the browser allows, silent
//   --bench-mixing         with --bench: the card mixes its sound as for a
//                          speaker, which drops it
//   --capture SECONDS      keep the picture shown at that virtual time
//   --until SECONDS        switch the machine off at that virtual time
//   --start-at WHERE       start there (a time, a step or a part's name, as
//                          the native --start-at takes it)
//   --list-parts           only find the step times (the page's second
//                          copy, in a worker) and hand them to the page
//
// The page fetches the archive from beside it and puts it in the program's
// file system as /show/sandglass, which the PC's DOS presents as
// C:\SANDGLAS.EXE. While a run is on, the page's keys and buttons reach it
// through the sandglass_* functions below.
#include <emscripten.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_file.h"
#include "driver/driver.h"
#include "host/pacing/audio_playback.h"
#include "host/pacing/fan_outs.h"
#include "host/pacing/program_run.h"
#include "host/seek/run_up.h"
#include "host/seek/seek_keys.h"
#include "host/seek/show_times.h"
#include "host/seek/where.h"
#include "pc/machine.h"
#include "program/exit_status.h"
#include "host/seek/player_control.h"
#include "web/web_host.h"

namespace {

constexpr char ARCHIVE_PATH[] = "/show/sandglass";

// The sound device the WebAudio callback drains; set while a run has one.
sg::host::AudioPlayback* page_audio = nullptr;

EM_JS(void, js_captured, (const char* line), { Module.sgCaptured(UTF8ToString(line)); });
EM_JS(void, js_parts, (const char* text), { Module.sgParts(UTF8ToString(text)); });
EM_JS(void, js_starting, (const char* where), { Module.sgStarting(UTF8ToString(where)); });
EM_JS(void, js_running, (), { Module.sgRunning(); });
EM_JS(void, js_finished, (int status, double virtual_seconds, double host_ms), {
    Module.sgFinished(status, virtual_seconds, host_ms);
});

struct WebOptions {
    sg::pc::MachineSettings machine;
    uint32_t audio_rate_hz = 0;  // 0: no sound
    size_t audio_buffer_frames = 0;
    bool bench = false;
    bool bench_mixing = false;
    std::vector<uint64_t> captures;
    std::optional<uint64_t> until_pit_clocks;
    std::optional<sg::host::Where> start_at;
    bool list_parts = false;
};

template <typename T>
bool parse_number(std::string_view text, T& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parse_seconds(std::string_view text, uint64_t& out) {
    // SECONDS with up to six decimals, as whole PIT clocks.
    const size_t dot = text.find('.');
    uint64_t whole = 0, frac = 0, scale = 1;
    if (!parse_number(text.substr(0, dot), whole)) return false;
    if (dot != std::string_view::npos) {
        const std::string_view digits = text.substr(dot + 1);
        if (digits.empty() || digits.size() > 6 || !parse_number(digits, frac)) return false;
        for (size_t i = 0; i < digits.size(); ++i) scale *= 10;
    }
    if (whole > 100'000) return false;
    out = whole * sg::pc::PIT_INPUT_HZ + frac * sg::pc::PIT_INPUT_HZ / scale;
    return true;
}

std::string parse_arguments(int argc, char** argv, WebOptions& o) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        auto value = [&](std::string_view& v) {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        std::string_view v, w;
        if (a == "--clock-hundredths") {
            if (!value(v) || !parse_number(v, o.machine.power_on_hundredths) ||
                o.machine.power_on_hundredths >= 24u * 60 * 60 * 100)
                return "--clock-hundredths needs 0..8639999";
        } else if (a == "--sound") {
            if (!value(v) || !value(w) || !parse_number(v, o.audio_rate_hz) ||
                !parse_number(w, o.audio_buffer_frames) || o.audio_rate_hz < 8000 ||
                o.audio_rate_hz > 384'000 || o.audio_buffer_frames == 0 || o.audio_buffer_frames > 65536)
                return "--sound needs a rate of 8000..384000 Hz and a buffer of 1..65536 frames";
        } else if (a == "--multisync") {
            o.machine.multisync_monitor = true;
        } else if (a == "--bench") {
            o.bench = true;
        } else if (a == "--bench-mixing") {
            o.bench_mixing = true;
        } else if (a == "--capture") {
            uint64_t t = 0;
            if (!value(v) || !parse_seconds(v, t)) return "--capture needs SECONDS";
            o.captures.push_back(t);
        } else if (a == "--start-at") {
            if (!value(v)) return "--start-at needs WHERE";
            const std::vector<std::string_view> names = sg::host::run_sequence_names();
            const sg::host::WhereParse where = sg::host::parse_where(v, names);
            if (!where.ok()) return where.error;
            o.start_at = where.where;
        } else if (a == "--list-parts") {
            o.list_parts = true;
        } else if (a == "--until") {
            uint64_t t = 0;
            if (!value(v) || !parse_seconds(v, t)) return "--until needs SECONDS";
            o.until_pit_clocks = t;
        } else {
            return "unknown argument " + std::string(a);
        }
    }
    return {};
}

// Why the archive at `path` cannot be the show's (its offset table must fit
// the file), or nothing. A damaged stream inside it is the show's own to
// find: it ends with "DOS error !".
std::string check_archive(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return std::string("the archive ") + path + " is missing";
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.insert(bytes.end(), block, block + n);
    const bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (read_error) return std::string("the archive ") + path + " cannot be read";
    if (bytes.empty()) return "the archive is empty";
    if (!sg::read_archive_layout(bytes))
        return "the archive is damaged: its table of " + std::to_string(sg::ARCHIVE_ENTRY_COUNT) +
               " entries does not fit its " + std::to_string(bytes.size()) + " bytes";
    return {};
}

// A speaker that drops what it is given: the card still mixes its voices.
class DroppingSpeaker : public sg::pc::Speaker {
public:
    void play(const int16_t*, size_t, uint32_t, uint64_t) override {}
};

// The step times as the page passes them between its two copies of the
// program (the one that finds them and the one that plays): a line a step,
// "STEP START END NAME" in PIT clocks (END "-" while unknown), then
// "end PROGRAM-END" when the program's end was reached.
std::string show_times_text(const sg::host::ShowTimes& times) {
    std::string text;
    for (const sg::host::PartSpan& p : times.parts) {
        text += std::to_string(p.step) + " " + std::to_string(p.start_pit_clocks) + " " +
                (p.end_pit_clocks ? std::to_string(*p.end_pit_clocks) : std::string("-")) + " " + p.name + "\n";
    }
    if (times.end_pit_clocks) text += "end " + std::to_string(*times.end_pit_clocks) + "\n";
    return text;
}

std::optional<sg::host::ShowTimes> parse_show_times(std::string_view text) {
    sg::host::ShowTimes times;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        auto field = [&line]() {
            const size_t space = line.find(' ');
            const std::string_view f = line.substr(0, space);
            line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
            return f;
        };
        const std::string_view first = field();
        if (first == "end") {
            uint64_t end = 0;
            if (!parse_number(field(), end)) return std::nullopt;
            times.end_pit_clocks = end;
            continue;
        }
        sg::host::PartSpan p;
        if (!parse_number(first, p.step) || p.step <= 0 || !parse_number(field(), p.start_pit_clocks))
            return std::nullopt;
        if (const std::string_view finish = field(); finish != "-") {
            uint64_t t = 0;
            if (!parse_number(finish, t)) return std::nullopt;
            p.end_pit_clocks = t;
        }
        if (line.empty()) return std::nullopt;
        p.name = std::string(line);
        times.parts.push_back(std::move(p));
    }
    return times;
}

// What the page's controls reach while a run is on (set by main).
struct PageSession {
    sg::host::PlayerControl* control = nullptr;
    sg::web::CanvasMonitor* canvas = nullptr;
    uint64_t start_pit_clocks = 0;
};
PageSession* session = nullptr;
// The step times the page found beside the run (for the part keys).
sg::host::ShowTimes known_times;

uint64_t shown_time() {
    return session->canvas->shown_time().value_or(session->start_pit_clocks);
}

}  // namespace

// ---- the page's controls (called from the page's events, between turns) ----

// Pause (1) or resume (0) the run.
extern "C" EMSCRIPTEN_KEEPALIVE void sandglass_set_paused(int paused) {
    if (!session) return;
    session->control->set_paused(paused != 0);
    if (page_audio) page_audio->set_paused(paused != 0);
}

// A seek key: 0 back 10 s, 1 forward 10 s, 2 the previous part, 3 the next,
// 4 the beginning, from the moment shown (or, without a run, from
// `from_pit_clocks`). Returns the target in PIT clocks (-1 for no such key);
// a run goes there.
extern "C" EMSCRIPTEN_KEEPALIVE double sandglass_seek_key(int key, double from_pit_clocks) {
    if (key < 0 || key > int(sg::host::Seek::beginning)) return -1;
    const uint64_t from = session ? shown_time() : uint64_t(std::max(from_pit_clocks, 0.0));
    const uint64_t target = sg::host::seek_target(sg::host::Seek(key), from, known_times);
    if (session) session->control->request_seek(target);
    return double(target);
}

// A seek to a virtual time in PIT clocks (a part's button, the position bar).
extern "C" EMSCRIPTEN_KEEPALIVE void sandglass_seek_to(double t_pit_clocks) {
    if (session && t_pit_clocks >= 0) session->control->request_seek(uint64_t(t_pit_clocks));
}

// PIT clocks a second: the unit of every time the page is given.
extern "C" EMSCRIPTEN_KEEPALIVE double sandglass_pit_hz() { return double(sg::pc::PIT_INPUT_HZ); }

// The listener's gain, 0..1 (mute is 0): the host's, never the card's.
extern "C" EMSCRIPTEN_KEEPALIVE void sandglass_set_gain(double gain) {
    if (page_audio) page_audio->set_gain(std::clamp(gain, 0.0, 1.0));
}

// The moment shown, in PIT clocks (-1 without a run).
extern "C" EMSCRIPTEN_KEEPALIVE double sandglass_position() { return session ? double(shown_time()) : -1; }

// Ends the run (the page's Stop, or a new start).
extern "C" EMSCRIPTEN_KEEPALIVE void sandglass_switch_off() {
    if (session) session->control->switch_off();
}

// The step times found by the page's other copy (show_times_text's form).
// Returns 0 when the text is not of that form.
extern "C" EMSCRIPTEN_KEEPALIVE int sandglass_set_show_times(const char* text) {
    const std::optional<sg::host::ShowTimes> times = parse_show_times(text ? text : "");
    if (!times) return 0;
    known_times = *times;
    return 1;
}

// The WebAudio callback's source: `frame_count` stereo 16-bit frames into
// `out` (silence where the ring runs dry).
extern "C" EMSCRIPTEN_KEEPALIVE void sandglass_fill_audio(int16_t* out, int frame_count) {
    if (page_audio && frame_count > 0) {
        page_audio->fill_device_buffer(out, size_t(frame_count));
    } else if (frame_count > 0) {
        std::fill(out, out + 2 * size_t(frame_count), int16_t(0));
    }
}

int main(int argc, char** argv) {
    WebOptions options;
    if (const std::string error = parse_arguments(argc, argv, options); !error.empty()) {
        sg::host::report(error);
        js_finished(sg::EXIT_USAGE, 0, 0);
        return sg::EXIT_USAGE;
    }
    if (const std::string error = check_archive(ARCHIVE_PATH); !error.empty()) {
        sg::host::report(error);
        js_finished(sg::EXIT_HOST_ERROR, 0, 0);
        return sg::EXIT_HOST_ERROR;
    }
    options.machine.program_path = ARCHIVE_PATH;

    if (options.list_parts) {
        // The page's other copy: the step times of this show, for the part
        // list and keys of the one that plays.
        js_parts(show_times_text(sg::host::find_show_times(options.machine)).c_str());
        js_finished(sg::EXIT_NORMAL, 0, 0);
        return sg::EXIT_NORMAL;
    }
    uint64_t start = 0;
    if (options.start_at) {
        std::optional<uint64_t> t = sg::host::start_time(*options.start_at, known_times);
        if (!t) {
            // A step not yet known: an unseen run finds its start first (the
            // page is told, since this takes a moment of its own).
            js_starting(std::string(sg::host::run_sequence_names()[size_t(options.start_at->step - 1)]).c_str());
            sg::web::give_turn();
            t = sg::host::start_time(*options.start_at,
                                     sg::host::find_show_times(options.machine,
                                                               sg::host::enough_for(options.start_at, std::nullopt)));
        }
        if (!t) {
            sg::host::report("the show never reaches that part");
            js_finished(sg::EXIT_USAGE, 0, 0);
            return sg::EXIT_USAGE;
        }
        start = *t;
    }

    std::unique_ptr<sg::host::AudioPlayback> audio;
    if (options.audio_rate_hz && !options.bench)
        audio = std::make_unique<sg::host::AudioPlayback>(options.audio_rate_hz, options.audio_buffer_frames);
    page_audio = audio.get();

    sg::web::CanvasMonitor canvas(!options.bench);
    sg::web::PictureCapture capture(options.captures);
    sg::web::PageConsole console;
    sg::web::PagePacer page_pacer(canvas, audio.get(), options.bench);
    sg::host::PlayerControl control({[&](uint64_t now) { page_pacer.hold(now); },
                                     [&] { page_pacer.give_turn_if_due(); }},
                                    [&](uint64_t target) {
        canvas.cut(target);
        if (audio) audio->restart();
        page_pacer.restart();
    });
    sg::host::UntilPacer until(options.until_pit_clocks.value_or(UINT64_MAX));
    DroppingSpeaker dropping_speaker;
    sg::pc::Speaker* speaker = audio.get();
    if (options.bench && options.bench_mixing) speaker = &dropping_speaker;
    PageSession live{&control, &canvas, start};
    session = &live;

    js_running();
    const double started_ms = emscripten_get_now();
    int status = sg::EXIT_HOST_ERROR;
    sg::host::RunEnd first_run;
    try {
        // A seek back starts a new machine with the same settings (the same
        // show) from power-on; the captures and the printed text follow the
        // first run only.
        for (bool first = true;; first = false) {
            sg::host::RunUp run_up(&canvas, speaker, &page_pacer, start);
            control.attach(&run_up);
            sg::host::MonitorFanOut monitors;
            monitors.add(&run_up);
            monitors.add(&capture);
            sg::host::PacerChain pacers;
            pacers.add(&control);
            if (first) pacers.add(&capture);
            pacers.add(&run_up);
            pacers.add(&until);
            // Without a speaker the card's voices move but it mixes nothing
            // (an unpaced, silent bench runs as the native headless run does).
            sg::pc::HostHooks hooks{first ? static_cast<sg::pc::Monitor*>(&monitors) : &run_up,
                                    speaker ? &run_up : nullptr, &pacers, first ? &console : nullptr};
            sg::pc::Machine machine(options.machine, hooks);
            // The machine runs on after the program's end until the final
            // screen has been scanned out, as the native host does.
            const sg::host::RunEnd run = sg::host::run_and_hold(
                machine, run_up.watching([](sg::pc::Machine& m) { sg::run_demo(m, nullptr); }),
                sg::host::END_SCANOUT_PIT_CLOCKS, options.until_pit_clocks);
            control.attach(nullptr);
            if (first) {
                first_run = run;
                capture.finish(run.end_pit_clocks, run.result.program_ended);
            }
            status = run.result.program_ended ? run.result.code : 0;
            const std::optional<uint64_t> target = control.take_restart();
            if (!target) break;
            start = *target;
            live.start_pit_clocks = start;
        }
    } catch (const std::exception& e) {
        sg::host::report(std::string("internal error: ") + e.what());
        status = sg::EXIT_HOST_ERROR;
    }
    const double host_ms = emscripten_get_now() - started_ms;
    session = nullptr;
    page_audio = nullptr;
    canvas.present_last();
    for (const std::string& line : capture.results()) js_captured(line.c_str());
    js_finished(status, double(first_run.end_pit_clocks) / double(sg::pc::PIT_INPUT_HZ), host_ms);
    return status;
}
