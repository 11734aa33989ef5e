#include "host/sdl/window_run.h"

#include <SDL.h>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "host/pacing/realtime_schedule.h"
#include "host/sdl/quiet_stderr.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_window.h"
#include "pc/machine.h"
#include "program/exit_status.h"

namespace sg::host {

namespace {

constexpr auto LONGEST_SLEEP = std::chrono::milliseconds(4);  // the moment shown stays fresh
constexpr auto DISPLAY_WAIT = std::chrono::milliseconds(4);   // between looks for a due picture

// What the machine's thread and the window's thread share.
struct RealTimeShared {
    std::atomic<bool> switch_off{false};     // the window was closed or Escape pressed
    std::atomic<bool> machine_done{false};
    std::atomic<bool> sound_paced{false};    // else the picture due is `through`
    std::atomic<uint64_t> through{0};        // virtual time reached by the machine
};

// The pacer of a real-time run, on the machine's thread: sleeps while the
// machine is ahead of the listener (or of the wall clock), and says which
// moment the window should show. It never waits on the display.
class RealTimePacer : public pc::Pacer {
public:
    RealTimePacer(RealTimeShared& shared, AudioPlayback* audio) : shared_(shared), schedule_(audio) {}

    bool pace(uint64_t t) override {
        using Clock = RealTimeSchedule::Clock;
        for (;;) {
            if (shared_.switch_off.load()) return false;
            const Clock::duration wait = schedule_.wait_for(t, Clock::now());
            shared_.sound_paced.store(schedule_.sound_paced());
            shared_.through.store(t);
            if (wait <= Clock::duration::zero()) break;
            std::this_thread::sleep_for(std::min<Clock::duration>(wait, LONGEST_SLEEP));
        }
        return true;
    }

private:
    RealTimeShared& shared_;
    RealTimeSchedule schedule_;
};

}  // namespace

std::string start_video() {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return SDL_GetError();
    // SDL falls back to drivers that draw into memory when nothing can be
    // shown; those count as no display unless asked for by name.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(wanted && driver == wanted)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return "no screen to show a window on";
    }
    return {};
}

void stop_video() { SDL_Quit(); }

int run_realtime(const Options& options, const pc::MachineSettings& settings,
                 const Program& program) {
    CommonOutputs outputs(options);
    if (const std::string error = outputs.open(); !error.empty()) {
        report(error);
        return EXIT_HOST_ERROR;
    }
    SdlWindow window;
    if (const std::string error = window.open(options); !error.empty()) {
        report("cannot open a window: " + error);
        return EXIT_HOST_ERROR;
    }
    SdlAudio audio;
    if (settings.gus_present) {
        if (const std::string error = audio.open(); !error.empty())
            report("no sound device (" + error + "); the show plays silently");
    }
    AudioPlayback* playback = audio.playback();

    RealTimeShared shared;
    MonitorFanOut monitors;
    SpeakerFanOut speakers;
    PacerChain pacers;
    RealTimePacer pacer(shared, playback);
    monitors.add(&window);
    if (playback) speakers.add(playback);
    outputs.attach(monitors, speakers, pacers);
    pacers.add(&pacer);
    if (pc::Pacer* until = outputs.until_pacer()) pacers.add(until);

    // The machine runs on a thread of its own, so that neither the window's
    // events nor a slow presentation ever hold it (and the sound) up; this
    // thread keeps the window: it answers events and presents the picture of
    // the moment being heard, dropping pictures it has no time for.
    RunEnd run;
    std::exception_ptr failure;
    std::thread machine_thread([&] {
        try {
            pc::Machine machine(settings, outputs.hooks(monitors, speakers, pacers));
            run = run_and_hold(machine, program, END_SCANOUT_PIT_CLOCKS, options.until_pit_clocks);
        } catch (...) {
            failure = std::current_exception();
        }
        shared.machine_done.store(true);
    });
    while (!shared.machine_done.load()) {
        if (!window.poll_events()) shared.switch_off.store(true);
        uint64_t due = shared.through.load();
        if (playback && shared.sound_paced.load()) {
            const auto heard = playback->heard_time();
            due = heard ? *heard : 0;
        }
        const auto started = RealTimeSchedule::Clock::now();
        if (window.present_through(due) && playback)
            playback->note_stall(RealTimeSchedule::Clock::now() - started);
        std::this_thread::sleep_for(DISPLAY_WAIT);
    }
    machine_thread.join();
    if (failure) std::rethrow_exception(failure);
    if (run.result.program_ended && !run.switched_off && !shared.switch_off.load() && !options.exit_at_end)
        window.hold();
    if (!outputs.finish(run.end_pit_clocks, run.result.program_ended)) return EXIT_HOST_ERROR;
    return run.result.program_ended ? run.result.code : 0;
}

}  // namespace sg::host
