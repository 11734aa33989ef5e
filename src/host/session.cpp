#include "host/session.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "host/progress.h"
#include "host/record/recorder.h"
#include "pc/machine.h"
#include "program/exit_status.h"

namespace sg::host {

bool MonitorFanOut::wants(uint64_t t) {
    bool any = false;
    for (size_t i = 0; i < monitors_.size(); ++i) {
        wanting_[i] = monitors_[i]->wants(t);
        any = any || wanting_[i];
    }
    return any;
}

void MonitorFanOut::show(const pc::Picture& picture) {
    for (size_t i = 0; i < monitors_.size(); ++i)
        if (wanting_[i]) monitors_[i]->show(picture);
}

void SpeakerFanOut::play(const int16_t* frames, size_t frame_count, uint32_t rate_hz,
                         uint64_t first_frame_time) {
    for (pc::Speaker* s : speakers_) s->play(frames, frame_count, rate_hz, first_frame_time);
}

bool PacerChain::pace(uint64_t now) {
    for (pc::Pacer* p : pacers_)
        if (!p->pace(now)) return false;
    return true;
}

void StdoutConsole::write(std::string_view utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

// ---- common outputs -------------------------------------------------------------

namespace {

// The number of track frames at times before t: those at k / 44,100 s < t.
uint64_t track_frames_before(uint64_t t) {
    return (t * TRACK_RATE_HZ + pc::PIT_INPUT_HZ - 1) / pc::PIT_INPUT_HZ;
}

}  // namespace

CommonOutputs::WavOutput::WavOutput(WavWriter& writer)
    : track([&writer](const int16_t* f, size_t n) { writer.write(f, n); }) {}

void CommonOutputs::WavOutput::play(const int16_t* frames, size_t frame_count, uint32_t rate_hz,
                                    uint64_t first_frame_time) {
    track.play(frames, frame_count, rate_hz, first_frame_time);
}

bool CommonOutputs::WavOutput::pace(uint64_t now) {
    track.catch_up(now);
    return true;
}

CommonOutputs::CommonOutputs(const Options& options)
    : options_(options),
      screenshots_(options.screenshots,
                   options.smooth ? ScaleFilter::smooth : ScaleFilter::sharp) {
    if (options.until_pit_clocks) until_.emplace(*options.until_pit_clocks);
}

std::string CommonOutputs::open() {
    if (options_.wav_path) {
        const std::string error = wav_.open(*options_.wav_path, TRACK_RATE_HZ);
        if (!error.empty()) return "cannot write " + *options_.wav_path + ": " + error;
        wav_output_ = std::make_unique<WavOutput>(wav_);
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
            report("cannot write " + *options_.wav_path + ": " + error);
            ok = false;
        }
    }
    return ok;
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
    // The second one is not waited for.
    if (interrupt_requested.exchange(true)) {
        ::signal(signal_number, SIG_DFL);
        ::raise(signal_number);
    }
}

struct sigaction saved_sigint, saved_sigterm;

}  // namespace

InterruptPacer::InterruptPacer() {
    interrupt_requested.store(false);
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &saved_sigint);
    sigaction(SIGTERM, &action, &saved_sigterm);
}

InterruptPacer::~InterruptPacer() {
    sigaction(SIGINT, &saved_sigint, nullptr);
    sigaction(SIGTERM, &saved_sigterm, nullptr);
}

bool InterruptPacer::pace(uint64_t) { return !interrupt_requested.load(); }

bool InterruptPacer::interrupted() const { return interrupt_requested.load(); }

// ---- the show's length -----------------------------------------------------------

class ShowLengthProbe::StopPacer : public pc::Pacer {
public:
    explicit StopPacer(uint64_t limit) : limit_(limit) {}
    bool pace(uint64_t now) override { return !stop.load(std::memory_order_relaxed) && now < limit_; }
    std::atomic<bool> stop{false};

private:
    uint64_t limit_;
};

ShowLengthProbe::ShowLengthProbe(const pc::MachineSettings& settings, const Program& program,
                                 uint64_t limit, std::function<void(uint64_t)> found)
    : stop_(std::make_unique<StopPacer>(limit)) {
    thread_ = std::thread([this, settings, program, found = std::move(found)] {
        pc::HostHooks hooks;
        hooks.pacer = stop_.get();
        pc::Machine machine(settings, hooks);
        const RunResult result = run_program(machine, program);
        if (result.program_ended) found(machine.now());
    });
}

ShowLengthProbe::~ShowLengthProbe() {
    stop_->stop.store(true);
    thread_.join();
}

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
                const Program& program, const Program& quiet_program) {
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
    std::unique_ptr<ShowLengthProbe> probe;
    if (options.record_path) {
        recorder = std::make_unique<Recorder>(options.smooth ? ScaleFilter::smooth
                                                             : ScaleFilter::sharp);
        const std::string error =
            recorder->start(*options.record_path, "ffmpeg", !options.record_keeps_existing);
        if (!error.empty()) {
            report(error);
            return EXIT_HOST_ERROR;
        }
        if (options.until_pit_clocks) recorder->set_end_limit(*options.until_pit_clocks);
        monitors.add(recorder.get());
        speakers.add(recorder.get());
        pacers.add(recorder.get());
        progress = std::make_unique<Progress>("recording " + *options.record_path,
                                              options.until_pit_clocks);
        // The recording ends where the program does, held for the closing
        // text, or at --until, whichever comes first.
        const uint64_t limit = options.until_pit_clocks.value_or(UINT64_MAX);
        Progress* shown = progress.get();
        if (quiet_program)
            probe = std::make_unique<ShowLengthProbe>(
                settings, quiet_program, limit, [shown, limit](uint64_t end) {
                    shown->set_total(std::min(limit, end + RECORDING_HOLD_PIT_CLOCKS));
                });
    }
    outputs.attach(monitors, speakers, pacers);
    if (progress) pacers.add(progress.get());
    pacers.add(&interrupt);
    if (pc::Pacer* until = outputs.until_pacer()) pacers.add(until);

    pc::Machine machine(settings, outputs.hooks(monitors, speakers, pacers));
    const uint64_t hold = recorder ? RECORDING_HOLD_PIT_CLOCKS : END_SCANOUT_PIT_CLOCKS;
    const RunEnd run = run_and_hold(machine, program, hold, options.until_pit_clocks);
    const uint64_t end = run.end_pit_clocks;
    probe.reset();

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
    if (!ok) return EXIT_HOST_ERROR;
    if (interrupt.interrupted()) {
        report("interrupted at " + show_time_text(end) + " of the show; the outputs end there");
        return EXIT_INTERRUPTED;
    }
    return run.result.program_ended ? run.result.code : 0;
}

}  // namespace sg::host
