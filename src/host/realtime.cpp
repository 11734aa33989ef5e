#include "host/realtime.h"

#include <SDL.h>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "host/quiet_stderr.h"
#include "host/sdl_audio.h"
#include "host/sdl_window.h"
#include "pc/machine.h"
#include "program/exit_status.h"

namespace sg::host {

namespace {

constexpr auto LATE_LIMIT = std::chrono::milliseconds(100);
constexpr auto LONGEST_SLEEP = std::chrono::milliseconds(4);  // the moment shown stays fresh
constexpr auto DISPLAY_WAIT = std::chrono::milliseconds(4);   // between looks for a due picture
// A sound device that has taken nothing for this long no longer paces the run.
constexpr auto DEVICE_STALL = std::chrono::milliseconds(250);

std::chrono::nanoseconds pit_to_wall(uint64_t clocks) {
    // Whole seconds apart, so that no product leaves 64 bits however long the run.
    const uint64_t ns = clocks / pc::PIT_INPUT_HZ * 1'000'000'000ull +
                        clocks % pc::PIT_INPUT_HZ * 1'000'000'000ull / pc::PIT_INPUT_HZ;
    return std::chrono::nanoseconds(int64_t(ns));
}

// What the machine's thread and the window's thread share.
struct RealTimeShared {
    std::atomic<bool> switch_off{false};     // the window was closed or Escape pressed
    std::atomic<bool> machine_done{false};
    std::atomic<bool> sound_paced{false};    // else the picture due is `through`
    std::atomic<uint64_t> through{0};        // virtual time reached by the machine
};

// The pacer of a real-time run, on the machine's thread: sleeps while the
// machine is ahead of the listener (or of the wall clock, when no sound
// flows or the device has stopped taking it), and says which moment the
// window should show. It never waits on the display.
class RealTimePacer : public pc::Pacer {
public:
    RealTimePacer(RealTimeShared& shared, AudioPlayback* audio) : shared_(shared), audio_(audio) {}

    bool pace(uint64_t t) override {
        using Clock = WallSchedule::Clock;
        for (;;) {
            if (shared_.switch_off.load()) return false;
            const Clock::time_point now = Clock::now();
            Clock::duration wait{};
            if (audio_ && sound_paces(t, now)) {
                // Paced by the sound device: the ring is kept at its target.
                const size_t fill = audio_->fill_frames();
                const size_t target = audio_->target_fill_frames();
                if (fill > target)
                    wait = std::chrono::nanoseconds(int64_t((fill - target) * 1'000'000'000ull /
                                                            audio_->rate_hz()));
                wall_paced_ = false;
            } else {
                if (!wall_paced_) schedule_.restart(t, now);
                wall_paced_ = true;
                wait = schedule_.wait_for(t, now);
            }
            shared_.sound_paced.store(audio_ && !wall_paced_);
            shared_.through.store(t);
            if (wait <= Clock::duration::zero()) break;
            std::this_thread::sleep_for(std::min<Clock::duration>(wait, LONGEST_SLEEP));
        }
        return true;
    }

    // Whether the sound device sets the pace: sound is flowing, and the
    // device is taking it (one that has stopped must not stop the show).
    bool sound_paces(uint64_t t, WallSchedule::Clock::time_point now) {
        if (audio_->consumed_frames() != consumed_) {
            consumed_ = audio_->consumed_frames();
            last_consumed_ = now;
        }
        const bool waiting_on_device = audio_->fill_frames() > audio_->target_fill_frames();
        return audio_->recently_fed(t) && (!waiting_on_device || now - last_consumed_ < DEVICE_STALL);
    }

private:
    RealTimeShared& shared_;
    AudioPlayback* audio_;
    WallSchedule schedule_;
    bool wall_paced_ = false;
    uint64_t consumed_ = 0;
    WallSchedule::Clock::time_point last_consumed_ = WallSchedule::Clock::now();
};

}  // namespace

WallSchedule::Clock::duration WallSchedule::wait_for(uint64_t t, Clock::time_point now) {
    if (!started_ || t < t0_) restart(t, now);
    const Clock::time_point due = w0_ + pit_to_wall(t - t0_);
    if (now > due + LATE_LIMIT) {
        restart(t, now);
        return Clock::duration::zero();
    }
    return due > now ? due - now : Clock::duration::zero();
}

void WallSchedule::restart(uint64_t t, Clock::time_point now) {
    started_ = true;
    t0_ = t;
    w0_ = now;
}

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
        const auto started = WallSchedule::Clock::now();
        if (window.present_through(due) && playback)
            playback->note_stall(WallSchedule::Clock::now() - started);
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
