// A run of the machine with the host's outputs attached: the fan-outs that
// let several outputs share one hook, the console, the outputs that real-time
// and offline runs have in common (--screenshot, --wav, --until), and the
// offline runner (--record, --headless).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/options.h"
#include "host/pacing/program_run.h"
#include "host/outputs/screenshots.h"
#include "host/outputs/sound_track.h"
#include "host/outputs/wav_writer.h"
#include "pc/host_hooks.h"
#include "pc/settings.h"

namespace sg::pc {
class Machine;
}

namespace sg::host {

// Each picture to the monitors that want it.
class MonitorFanOut : public pc::Monitor {
public:
    void add(pc::Monitor* m) {
        monitors_.push_back(m);
        wanting_.push_back(true);
    }
    bool wants(uint64_t time_pit_clocks) override;
    void show(const pc::Picture& picture) override;
    bool empty() const { return monitors_.empty(); }

private:
    std::vector<pc::Monitor*> monitors_;
    std::vector<bool> wanting_;  // as each answered at this retrace
};

class SpeakerFanOut : public pc::Speaker {
public:
    void add(pc::Speaker* s) { speakers_.push_back(s); }
    void play(const int16_t* frames, size_t frame_count, uint32_t rate_hz,
              uint64_t first_frame_time) override;
    bool empty() const { return speakers_.empty(); }

private:
    std::vector<pc::Speaker*> speakers_;
};

// Every pacer in order; the machine is switched off when one says so.
class PacerChain : public pc::Pacer {
public:
    void add(pc::Pacer* p) { pacers_.push_back(p); }
    bool pace(uint64_t now_pit_clocks) override;

private:
    std::vector<pc::Pacer*> pacers_;
};

// The DOS's printed text, to standard output as it comes.
class StdoutConsole : public pc::Console {
public:
    void write(std::string_view utf8) override;
};

// Switches the machine off at a virtual time (--until).
class UntilPacer : public pc::Pacer {
public:
    explicit UntilPacer(uint64_t limit) : limit_(limit) {}
    bool pace(uint64_t now_pit_clocks) override { return now_pit_clocks < limit_; }

private:
    uint64_t limit_;
};

// Recordings run on for a few seconds after the program's end, so that the
// closing text can be read.
constexpr uint64_t RECORDING_HOLD_PIT_CLOCKS = 1'193'182 * 3;  // 3 s

// The outputs of every kind of run: screenshots, the WAV file, the --until
// limit and the console.
class CommonOutputs {
public:
    explicit CommonOutputs(const Options& options);

    // Opens the files; returns a one-line reason when one cannot be made.
    std::string open();
    // Adds the screenshots and the WAV file to the fan-outs.
    void attach(MonitorFanOut& monitors, SpeakerFanOut& speakers, PacerChain& pacers);
    // The --until pacer, to go last in a chain, or nullptr.
    pc::Pacer* until_pacer() { return until_ ? &*until_ : nullptr; }
    // The machine's hooks: the fan-outs (an empty one left out), the chain
    // of pacers and the console.
    pc::HostHooks hooks(MonitorFanOut& monitors, SpeakerFanOut& speakers, PacerChain& pacers);

    // Completes the files at virtual time `end`; prints a line for each
    // failure and returns whether all went well.
    bool finish(uint64_t end_pit_clocks, bool program_ended);

private:
    class WavOutput : public pc::Speaker, public pc::Pacer {
    public:
        explicit WavOutput(WavWriter& writer);
        void play(const int16_t* frames, size_t frame_count, uint32_t rate_hz,
                  uint64_t first_frame_time) override;
        bool pace(uint64_t now_pit_clocks) override;
        SoundTrack track;
    };

    const Options& options_;
    StdoutConsole console_;
    std::optional<UntilPacer> until_;
    Screenshots screenshots_;
    WavWriter wav_;
    std::unique_ptr<WavOutput> wav_output_;
};

// The machine settings of a run: the command line's, with the program's own
// path and the time of day at power-on.
pc::MachineSettings machine_settings(const Options& options);

// The PC's time of day at power-on from the host's local clock, in
// hundredths of a second since midnight.
uint32_t local_time_hundredths();

// While one lives, Ctrl-C (SIGINT) and SIGTERM switch the machine off at its
// next safe point instead of ending the process, so that the outputs are
// completed; a second one ends the process at once.
class InterruptPacer : public pc::Pacer {
public:
    InterruptPacer();
    ~InterruptPacer() override;
    InterruptPacer(const InterruptPacer&) = delete;
    InterruptPacer& operator=(const InterruptPacer&) = delete;
    bool pace(uint64_t now_pit_clocks) override;
    bool interrupted() const;
};

// Finds how long the show runs, by running a copy of the machine (the same
// settings give the same run) with no outputs on a thread of its own, ahead
// of the real run. `found` is called on that thread with the virtual time of
// the program's end, unless it passes `limit` first or the probe is dropped.
class ShowLengthProbe {
public:
    ShowLengthProbe(const pc::MachineSettings& settings, const Program& program, uint64_t limit_pit_clocks,
                    std::function<void(uint64_t end_pit_clocks)> found);
    ~ShowLengthProbe();
    ShowLengthProbe(const ShowLengthProbe&) = delete;
    ShowLengthProbe& operator=(const ShowLengthProbe&) = delete;

private:
    class StopPacer;
    std::unique_ptr<StopPacer> stop_;
    std::thread thread_;
};

// An offline run (--record or --headless): no window, no clock, as fast as
// the host allows. Returns the exit status. `quiet_program` is the same
// program without outputs of its own (no timeline), which a recording runs
// ahead to learn the show's length; none: the length stays unknown.
int run_offline(const Options& options, const pc::MachineSettings& settings,
                const Program& program, const Program& quiet_program = {});

}  // namespace sg::host
