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
//
// The archive sits in the page's file system as /show/sandglass (preloaded
// next to the page), which the PC's DOS presents as C:\SANDGLAS.EXE.
#include <emscripten.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "host/pacing/audio_playback.h"
#include "host/pacing/program_run.h"
#include "pc/machine.h"
#include "program/exit_status.h"
#include "web/web_host.h"

namespace {

constexpr char ARCHIVE_PATH[] = "/show/sandglass";

// The sound device the WebAudio callback drains; set while a run has one.
sg::host::AudioPlayback* page_audio = nullptr;

EM_JS(void, js_captured, (const char* line), { Module.sgCaptured(UTF8ToString(line)); });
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

class MonitorPair : public sg::pc::Monitor {
public:
    MonitorPair(sg::pc::Monitor& a, sg::pc::Monitor& b) : a_(a), b_(b) {}
    void show(const sg::pc::Picture& picture) override {
        a_.show(picture);
        b_.show(picture);
    }

private:
    sg::pc::Monitor& a_;
    sg::pc::Monitor& b_;
};

// A speaker that drops what it is given: the card still mixes its voices.
class DroppingSpeaker : public sg::pc::Speaker {
public:
    void play(const int16_t*, size_t, uint32_t, uint64_t) override {}
};

// The capture, the page's pacing, then the --until limit.
class PageHooksPacer : public sg::pc::Pacer {
public:
    PageHooksPacer(sg::web::PictureCapture& capture, sg::web::PagePacer& page, std::optional<uint64_t> until)
        : capture_(capture), page_(page), until_(until) {}
    bool pace(uint64_t now) override {
        return capture_.pace(now) && page_.pace(now) && (!until_ || now < *until_);
    }

private:
    sg::web::PictureCapture& capture_;
    sg::web::PagePacer& page_;
    std::optional<uint64_t> until_;
};

}  // namespace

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
        std::fprintf(stderr, "sandglass: %s\n", error.c_str());
        js_finished(sg::EXIT_USAGE, 0, 0);
        return sg::EXIT_USAGE;
    }
    std::FILE* archive = std::fopen(ARCHIVE_PATH, "rb");
    if (!archive) {
        std::fprintf(stderr, "sandglass: the archive %s is missing\n", ARCHIVE_PATH);
        js_finished(sg::EXIT_HOST_ERROR, 0, 0);
        return sg::EXIT_HOST_ERROR;
    }
    std::fclose(archive);
    options.machine.program_path = ARCHIVE_PATH;

    std::unique_ptr<sg::host::AudioPlayback> audio;
    if (options.audio_rate_hz && !options.bench)
        audio = std::make_unique<sg::host::AudioPlayback>(options.audio_rate_hz, options.audio_buffer_frames);
    page_audio = audio.get();

    sg::web::CanvasMonitor canvas;
    sg::web::PictureCapture capture(options.captures);
    sg::web::PageConsole console;
    sg::web::PagePacer page_pacer(canvas, audio.get(), options.bench);
    MonitorPair monitors(canvas, capture);
    PageHooksPacer pacers(capture, page_pacer, options.until_pit_clocks);
    DroppingSpeaker dropping_speaker;
    sg::pc::Speaker* speaker = audio.get();
    if (options.bench && options.bench_mixing) speaker = &dropping_speaker;
    sg::pc::HostHooks hooks{&monitors, speaker, &pacers, &console};

    const double started_ms = emscripten_get_now();
    int status = sg::EXIT_HOST_ERROR;
    double virtual_seconds = 0;
    try {
        sg::pc::Machine machine(options.machine, hooks);
        // The machine runs on after the program's end until the final screen
        // has been scanned out, as the native host does.
        const sg::host::RunEnd run =
            sg::host::run_and_hold(machine, [](sg::pc::Machine& m) { sg::run_demo(m, nullptr); },
                                   sg::host::END_SCANOUT_PIT_CLOCKS, options.until_pit_clocks);
        status = run.result.program_ended ? run.result.code : 0;
        virtual_seconds = double(run.end_pit_clocks) / double(sg::pc::PIT_INPUT_HZ);
        capture.finish(run.end_pit_clocks, run.result.program_ended);
    } catch (const std::exception& e) {
        sg::host::report(std::string("internal error: ") + e.what());
    }
    const double host_ms = emscripten_get_now() - started_ms;
    page_audio = nullptr;
    canvas.present_last();
    for (const std::string& line : capture.results()) js_captured(line.c_str());
    js_finished(status, virtual_seconds, host_ms);
    return status;
}
