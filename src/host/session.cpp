#include "host/session.h"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "host/progress.h"
#include "host/recorder.h"
#include "pc/machine.h"

namespace sg::host {

void MonitorFanOut::show(const pc::Picture& picture) {
    for (pc::Monitor* m : monitors_) m->show(picture);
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

void report(const std::string& message) {
    std::fprintf(stderr, "sandglass: %s\n", message.c_str());
    std::fflush(stderr);
}

RunResult run_program(pc::Machine& machine, const Program& program) {
    try {
        program(machine);
        // A program that returns instead of calling DOS function 4Ch ends
        // as DOS would end it, with code 0.
        return {true, 0};
    } catch (const pc::ProgramEnded& ended) {
        return {true, ended.code};
    } catch (const pc::PoweredOff&) {
        return {false, 0};
    }
}

bool idle_until(pc::Machine& machine, uint64_t t) {
    try {
        while (machine.now() < t) {
            // At most 5 ms at a time, so that the host is paced as usual.
            const uint64_t clocks = std::min<uint64_t>(t - machine.now(), pc::HOST_TICK_PIT_CLOCKS);
            machine.bus_spend_ns(clocks * 1'000'000'000ull / pc::PIT_INPUT_HZ + 1);
        }
        return true;
    } catch (const pc::PoweredOff&) {
        return false;
    }
}

// ---- common outputs -------------------------------------------------------------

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
        if (options_.until_pit_clocks) {
            // The frames before the limit: those at k / 44,100 s < until.
            const uint64_t u = *options_.until_pit_clocks;
            wav_output_->track.set_limit((u * TRACK_RATE_HZ + pc::PIT_INPUT_HZ - 1) /
                                         pc::PIT_INPUT_HZ);
        }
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

bool CommonOutputs::finish(uint64_t end, bool program_ended) {
    bool ok = true;
    screenshots_.finish(end, program_ended);
    for (const std::string& e : screenshots_.errors()) {
        report(e);
        ok = false;
    }
    if (wav_output_) {
        wav_output_->track.pad_to((end * TRACK_RATE_HZ + pc::PIT_INPUT_HZ - 1) / pc::PIT_INPUT_HZ);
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

// ---- offline ------------------------------------------------------------------------

int run_offline(const Options& options, const pc::MachineSettings& settings,
                const Program& program) {
    CommonOutputs outputs(options);
    if (const std::string error = outputs.open(); !error.empty()) {
        report(error);
        return EXIT_HOST_ERROR;
    }
    MonitorFanOut monitors;
    SpeakerFanOut speakers;
    PacerChain pacers;

    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<Progress> progress;
    if (options.record_path) {
        recorder = std::make_unique<Recorder>(options.smooth ? ScaleFilter::smooth
                                                             : ScaleFilter::sharp);
        if (const std::string error = recorder->start(*options.record_path); !error.empty()) {
            report(error);
            return EXIT_HOST_ERROR;
        }
        if (options.until_pit_clocks) recorder->set_end_limit(*options.until_pit_clocks);
        monitors.add(recorder.get());
        speakers.add(recorder.get());
        pacers.add(recorder.get());
        progress = std::make_unique<Progress>("recording " + *options.record_path,
                                              options.until_pit_clocks);
    }
    outputs.attach(monitors, speakers, pacers);
    if (progress) pacers.add(progress.get());
    if (pc::Pacer* until = outputs.until_pacer()) pacers.add(until);

    pc::HostHooks hooks;
    hooks.monitor = monitors.empty() ? nullptr : &monitors;
    hooks.speaker = speakers.empty() ? nullptr : &speakers;
    hooks.pacer = &pacers;
    hooks.console = outputs.console();

    pc::Machine machine(settings, hooks);
    const RunResult result = run_program(machine, program);
    uint64_t end = machine.now();
    if (result.program_ended) {
        uint64_t target = end + (recorder ? RECORDING_HOLD_PIT_CLOCKS : END_SCANOUT_PIT_CLOCKS);
        if (options.until_pit_clocks) target = std::min(target, *options.until_pit_clocks);
        idle_until(machine, target);
        end = std::min(machine.now(), target);
    }
    if (options.until_pit_clocks) end = std::min(end, *options.until_pit_clocks);

    bool ok = true;
    if (recorder) {
        const bool broke = recorder->failed();
        const std::string error = recorder->finish(end);
        progress->finish(end);
        if (!error.empty() || broke) {
            report(error.empty() ? "ffmpeg stopped taking data" : error);
            ok = false;
        }
    }
    if (!outputs.finish(end, result.program_ended)) ok = false;
    if (!ok) return EXIT_HOST_ERROR;
    return result.program_ended ? result.code : 0;
}

}  // namespace sg::host
