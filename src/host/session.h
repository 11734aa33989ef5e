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
#include <vector>

#include "host/options.h"
#include "host/pacing/fan_outs.h"
#include "host/pacing/program_run.h"
#include "host/outputs/screenshots.h"
#include "host/outputs/sound_track.h"
#include "host/outputs/wav_writer.h"
#include "host/seek/show_times.h"
#include "pc/host_hooks.h"
#include "pc/settings.h"

namespace sg::pc {
class Machine;
}

namespace sg::host {

// The DOS's printed text, to standard output as it comes.
class StdoutConsole : public pc::Console {
public:
    void write(std::string_view utf8) override;
    // When standard output carries an output file.
    void to_stderr() { to_stderr_ = true; }

private:
    bool to_stderr_ = false;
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

    // The program has ended at this virtual time; the machine runs on.
    void program_ended(uint64_t time_pit_clocks) { screenshots_.program_ended(time_pit_clocks); }
    // Completes the files at virtual time `end`; prints a line for each
    // failure and returns whether all went well.
    bool finish(uint64_t end_pit_clocks, bool program_ended);
    // Puts the finished files in place, once the whole run has succeeded;
    // without it they are removed and their paths keep what they held.
    // Prints a line for each failure and returns whether all went well.
    bool commit();

private:
    class WavOutput : public pc::Speaker, public pc::Pacer {
    public:
        explicit WavOutput(WavWriter& writer);
        void play(const int16_t* frames, size_t frame_count, uint32_t rate_hz,
                  uint64_t first_frame_time) override;
        // Stops the run at the first failed write (a full disk).
        bool pace(uint64_t now_pit_clocks) override;
        SoundTrack track;
        WavWriter& writer;
    };

    const Options& options_;
    StdoutConsole console_;
    std::optional<UntilPacer> until_;
    Screenshots screenshots_;
    WavWriter wav_;
    std::unique_ptr<WavOutput> wav_output_;
};

// Whether --start-at or --until name a step, whose times only a run of the
// show can tell.
bool places_need_show_times(const Options& options);

// Turns --start-at and --until into virtual times (steps by `times`, from
// find_show_times with the run's settings): start_pit_clocks and
// until_pit_clocks. Returns a one-line reason (a bad command line) when a
// step is never reached or the end does not come after the start.
std::string resolve_places(Options& options, const ShowTimes& times);

// The machine settings of a run: the command line's, with the program's own
// path and the time of day at power-on.
pc::MachineSettings machine_settings(const Options& options);

// The PC's time of day at power-on from the host's local clock, in
// hundredths of a second since midnight.
uint32_t local_time_hundredths();

// While one lives, Ctrl-C (SIGINT) and SIGTERM switch the machine off at its
// next safe point instead of ending the process, so that the outputs are
// completed; a second one ends the process at once. They nest: one made
// while another lives sees the interrupts since the outer one was made
// (the program's start-up included, when main holds one).
class InterruptPacer : public pc::Pacer {
public:
    InterruptPacer();
    ~InterruptPacer() override;
    InterruptPacer(const InterruptPacer&) = delete;
    InterruptPacer& operator=(const InterruptPacer&) = delete;
    bool pace(uint64_t now_pit_clocks) override;
    bool interrupted() const;
};

// How a run learns the show's step times: from find_show_times with the
// run's settings, stopping early once `stop` says so (Ctrl-C).
using ShowTimesFinder = std::function<ShowTimes(const std::function<bool()>& stop)>;

// An offline run (--record or --headless): no window, no clock, as fast as
// the host allows. Returns the exit status. A recording takes the step times
// from `find_times` first (none: it has no chapters and its progress bar no
// end): its chapters, and the end of its progress bar; a start past the
// show's end is refused then, with the status of a bad command line.
int run_offline(const Options& options, const pc::MachineSettings& settings,
                const Program& program, const ShowTimesFinder& find_times = {});

}  // namespace sg::host
