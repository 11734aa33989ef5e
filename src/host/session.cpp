#include "host/session.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "cli/output_file.h"
#include "host/progress.h"
#include "host/record/recorder.h"
#include "host/seek/run_up.h"
#include "pc/machine.h"
#include "program/exit_status.h"

namespace sg::host {

void StdoutConsole::write(std::string_view utf8) {
    std::FILE* to = to_stderr_ ? stderr : stdout;
    std::fwrite(utf8.data(), 1, utf8.size(), to);
    std::fflush(to);
}

// ---- common outputs -------------------------------------------------------------

namespace {

// The number of track frames at times before t: those at k / 44,100 s < t.
uint64_t track_frames_before(uint64_t t) {
    return (t * TRACK_RATE_HZ + pc::PIT_INPUT_HZ - 1) / pc::PIT_INPUT_HZ;
}

}  // namespace

CommonOutputs::WavOutput::WavOutput(WavWriter& wav)
    : track([&wav](const int16_t* f, size_t n) { wav.write(f, n); }), writer(wav) {}

void CommonOutputs::WavOutput::play(const int16_t* frames, size_t frame_count, uint32_t rate_hz,
                                    uint64_t first_frame_time) {
    track.play(frames, frame_count, rate_hz, first_frame_time);
}

bool CommonOutputs::WavOutput::pace(uint64_t now) {
    track.catch_up(now);
    return writer.ok();
}

CommonOutputs::CommonOutputs(const Options& options)
    : options_(options),
      screenshots_(options.screenshots,
                   options.smooth ? ScaleFilter::smooth : ScaleFilter::sharp) {
    if (options.until_pit_clocks) until_.emplace(*options.until_pit_clocks);
    screenshots_.begin_at(options.start_pit_clocks);
    // Standard output carries the WAV: the show's text goes beside it.
    if (options.wav_path == "-") console_.to_stderr();
}

std::string CommonOutputs::open() {
    if (options_.wav_path) {
        const std::string error = wav_.open(*options_.wav_path, TRACK_RATE_HZ);
        if (!error.empty()) return error;
        wav_output_ = std::make_unique<WavOutput>(wav_);
        wav_output_->track.set_start(track_frames_before(options_.start_pit_clocks));
        if (options_.until_pit_clocks)
            wav_output_->track.set_limit(track_frames_before(*options_.until_pit_clocks));
    }
    return {};
}

void CommonOutputs::attach(MonitorFanOut& monitors, SpeakerFanOut& speakers, PacerChain& pacers) {
    if (!options_.screenshots.empty()) {
        monitors.add(&screenshots_);
        pacers.add(&screenshots_);
    }
    if (wav_output_) {
        speakers.add(wav_output_.get());
        pacers.add(wav_output_.get());
    }
}

pc::HostHooks CommonOutputs::hooks(MonitorFanOut& monitors, SpeakerFanOut& speakers,
                                   PacerChain& pacers) {
    pc::HostHooks h;
    h.monitor = monitors.empty() ? nullptr : &monitors;
    h.speaker = speakers.empty() ? nullptr : &speakers;
    h.pacer = &pacers;
    h.console = &console_;
    return h;
}

bool CommonOutputs::finish(uint64_t end, bool program_ended) {
    bool ok = true;
    screenshots_.finish(end, program_ended);
    for (const std::string& e : screenshots_.errors()) {
        report(e);
        ok = false;
    }
    if (wav_output_) {
        wav_output_->track.pad_to(track_frames_before(end));
        const std::string error = wav_.close();
        if (!error.empty()) {
            report(error);
            ok = false;
        }
    }
    return ok;
}

bool CommonOutputs::commit() {
    bool ok = screenshots_.commit();
    for (const std::string& e : screenshots_.errors()) report(e);
    if (const std::string error = wav_.commit(); !error.empty()) {
        report(error);
        ok = false;
    }
    return ok;
}

// ---- places ---------------------------------------------------------------------

bool places_need_show_times(const Options& o) {
    return (o.start_at && o.start_at->kind == Where::Kind::step) ||
           (o.until_at && o.until_at->kind == Where::Kind::step);
}

std::string resolve_places(Options& o, const ShowTimes& times) {
    auto never = [&](const char* option, const Where& w, const char* what) {
        std::string text = std::string(option) + ": the show never " + what + " step " + std::to_string(w.step);
        text += times.end_pit_clocks ? " (the program ends first)" : "";
        return text;
    };
    o.start_pit_clocks = 0;
    if (o.start_at) {
        const auto t = start_time(*o.start_at, times);
        if (!t) return never("--start-at", *o.start_at, "reaches");
        o.start_pit_clocks = *t;
    }
    if (o.until_at) {
        const auto t = end_time(*o.until_at, times);
        if (!t) return never("--until", *o.until_at, "ends");
        o.until_pit_clocks = *t;
    }
    if (o.until_pit_clocks && *o.until_pit_clocks <= o.start_pit_clocks)
        return "--until must come after --start-at";
    return {};
}

// ---- settings ---------------------------------------------------------------------

uint32_t local_time_hundredths() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return uint32_t(((local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * 100 +
                    int(now.tv_nsec / 10'000'000));
}

pc::MachineSettings machine_settings(const Options& options) {
    pc::MachineSettings s = options.machine;
    std::error_code ec;
    // The archive is appended to the executable, so DOS must present the
    // running program's own file, wherever it was started from.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) self = std::filesystem::absolute(s.program_path, ec);
    s.program_path = self;
    s.power_on_hundredths = options.clock_hundredths ? *options.clock_hundredths
                                                     : local_time_hundredths();
    return s;
}

// ---- interruption ----------------------------------------------------------------

namespace {

// Set by the signal handler, read by the machine's thread.
std::atomic<bool> interrupt_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_interrupt(int signal_number) {
    // The second one is not waited for: the outputs' temporaries go, and the
    // files they were to replace stay as they were.
    if (interrupt_requested.exchange(true)) {
        cli::remove_pending_outputs();
        ::signal(signal_number, SIG_DFL);
        ::raise(signal_number);
    }
}

struct sigaction saved_sigint, saved_sigterm;
// InterruptPacers alive: the outermost installs and removes the handler, so
// that an interrupt taken before an inner one (during start-up) still counts.
int pacers_alive = 0;

}  // namespace

InterruptPacer::InterruptPacer() {
    if (pacers_alive++ > 0) return;
    interrupt_requested.store(false);
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &saved_sigint);
    sigaction(SIGTERM, &action, &saved_sigterm);
}

InterruptPacer::~InterruptPacer() {
    if (--pacers_alive > 0) return;
    sigaction(SIGINT, &saved_sigint, nullptr);
    sigaction(SIGTERM, &saved_sigterm, nullptr);
}

bool InterruptPacer::pace(uint64_t) { return !interrupt_requested.load(); }

bool InterruptPacer::interrupted() const { return interrupt_requested.load(); }

// ---- offline ------------------------------------------------------------------------

namespace {

std::string show_time_text(uint64_t t) {
    const long seconds = long(t / pc::PIT_INPUT_HZ);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", seconds / 60, seconds % 60);
    return buf;
}

}  // namespace

int run_offline(const Options& options, const pc::MachineSettings& settings,
                const Program& program, const ShowTimesFinder& find_times) {
    CommonOutputs outputs(options);
    if (const std::string error = outputs.open(); !error.empty()) {
        report(error);
        return EXIT_HOST_ERROR;
    }
    MonitorFanOut monitors;
    SpeakerFanOut speakers;
    PacerChain pacers;
    InterruptPacer interrupt;

    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<Progress> progress;
    if (options.record_path) {
        // Found with Ctrl-C already heeded: one during the search ends the
        // recording as soon as it begins.
        std::optional<ShowTimes> found;
        if (find_times) found = find_times([&interrupt] { return interrupt.interrupted(); });
        const ShowTimes* times = found ? &*found : nullptr;
        if (times && times->end_pit_clocks &&
            options.start_pit_clocks >= *times->end_pit_clocks + RECORDING_HOLD_PIT_CLOCKS) {
            report("--start-at: the recording would be empty: the show ends at " +
                   show_time_text(*times->end_pit_clocks));
            return EXIT_USAGE;
        }
        recorder = std::make_unique<Recorder>(options.smooth ? ScaleFilter::smooth
                                                             : ScaleFilter::sharp);
        // The recording ends where the program does, held for the closing
        // text, or at --until, whichever comes first.
        std::optional<uint64_t> end = options.until_pit_clocks;
        if (times && times->end_pit_clocks)
            end = std::min(end.value_or(UINT64_MAX), *times->end_pit_clocks + RECORDING_HOLD_PIT_CLOCKS);
        if (times && end) recorder->set_chapters(recording_chapters(*times, options.start_pit_clocks, *end));
        const std::string error =
            recorder->start(*options.record_path, "ffmpeg", true);
        if (!error.empty()) {
            report(error);
            return EXIT_HOST_ERROR;
        }
        if (options.until_pit_clocks) recorder->set_end_limit(*options.until_pit_clocks);
        recorder->set_start(options.start_pit_clocks);
        monitors.add(recorder.get());
        speakers.add(recorder.get());
        pacers.add(recorder.get());
        progress = std::make_unique<Progress>("recording " + *options.record_path, end);
    }
    outputs.attach(monitors, speakers, pacers);
    if (progress) pacers.add(progress.get());
    pacers.add(&interrupt);
    if (pc::Pacer* until = outputs.until_pacer()) pacers.add(until);

    pc::HostHooks hooks = outputs.hooks(monitors, speakers, pacers);
    // A later start: the files keep their own time, so only the pictures of
    // the run-up are held back.
    RunUp run_up(hooks.monitor, nullptr, nullptr, options.start_pit_clocks);
    if (options.start_pit_clocks > 0 && hooks.monitor) hooks.monitor = &run_up;
    pc::Machine machine(settings, hooks);
    const uint64_t hold = recorder ? RECORDING_HOLD_PIT_CLOCKS : END_SCANOUT_PIT_CLOCKS;
    const RunEnd run = run_and_hold(machine, options.start_pit_clocks > 0 ? run_up.watching(program) : program,
                                    hold, options.until_pit_clocks,
                                    [&](uint64_t t) { outputs.program_ended(t); });
    const uint64_t end = run.end_pit_clocks;

    bool ok = true;
    if (recorder) {
        const std::string error = recorder->finish(end);
        progress->finish(end);
        if (!error.empty()) {
            report(error);
            ok = false;
        }
    }
    if (!outputs.finish(end, run.result.program_ended)) ok = false;
    if (ok && !outputs.commit()) ok = false;
    if (!ok) return EXIT_HOST_ERROR;
    if (interrupt.interrupted()) {
        report("interrupted at " + show_time_text(end) + " of the show; the outputs end there");
        return EXIT_INTERRUPTED;
    }
    return run.result.program_ended ? run.result.code : 0;
}

}  // namespace sg::host
