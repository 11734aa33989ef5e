#include "host/sdl/window_run.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <thread>

#include <sys/stat.h>

#include "host/pacing/realtime_schedule.h"
#include "host/seek/player_control.h"
#include "host/sdl/part_menu.h"
#include "host/sdl/player_keys.h"
#include "host/sdl/quiet_stderr.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_window.h"
#include "host/seek/seek_keys.h"
#include "pc/machine.h"
#include "program/exit_status.h"

namespace sg::host {

namespace {

constexpr auto LONGEST_SLEEP = std::chrono::milliseconds(4);  // the moment shown stays fresh
constexpr auto DISPLAY_WAIT = std::chrono::milliseconds(4);   // between looks for a due picture
constexpr auto PAUSE_POLL = std::chrono::milliseconds(5);  // how soon a held machine notices a key
constexpr double VOLUME_STEP = 0.1;
// After the program's end the PC sits at the DOS prompt, the closing text on
// screen, until a key other than the player's (or with --loop until the
// show starts again, the text held as long as a recording holds it).
constexpr uint64_t IDLE_FOR_EVER_PIT_CLOCKS = UINT64_MAX / 4;

// What the machine's thread and the window's thread share.
struct RealTimeShared {
    std::atomic<bool> machine_done{false};
    std::atomic<bool> sound_paced{false};    // else the picture due is `through`
    std::atomic<uint64_t> through{0};        // virtual time reached by the machine
};

// The pacer of a real-time run, on the machine's thread: sleeps while the
// machine is ahead of the listener (or of the wall clock), and says which
// moment the window should show. It never waits on the display.
class RealTimePacer : public pc::Pacer {
public:
    RealTimePacer(RealTimeShared& shared, AudioPlayback* audio)
        : shared_(shared), audio_(audio), schedule_(audio) {}

    // After a seek: the run goes on from elsewhere in virtual time, so its
    // schedule starts afresh there (machine's thread).
    void restart() { schedule_ = RealTimeSchedule(audio_); }

    bool pace(uint64_t t) override {
        using Clock = RealTimeSchedule::Clock;
        for (;;) {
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
    AudioPlayback* audio_;
    RealTimeSchedule schedule_;
};

// The first sandglass-NNNN.png that nothing has yet, in the current folder.
std::string unused_screenshot_name() {
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "sandglass-%04d.png", n);
        struct stat st {};
        if (lstat(name, &st) != 0) return name;
    }
}

Seek seek_of(PlayerKey k) {
    switch (k) {
    case PlayerKey::back: return Seek::back;
    case PlayerKey::forward: return Seek::forward;
    case PlayerKey::previous_part: return Seek::previous_part;
    case PlayerKey::next_part: return Seek::next_part;
    default: return Seek::beginning;
    }
}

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

std::string start_audio() {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SDL_GetError();
    return {};
}

int run_realtime(const Options& options, const pc::MachineSettings& settings, const Program& program,
                 const Program& quiet_program) {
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
        if (const std::string error = audio.open(options.audio_device); !error.empty())
            report("no sound device (" + error + "); the show plays silently");
    }
    AudioPlayback* playback = audio.playback();
    // A start later than power-on comes in mid-song: its first sound fades
    // in, as after a seek.
    if (options.start_pit_clocks > 0) audio.restart();

    // The step times, for the part keys, the title and the caption: found
    // by a quiet run of the same show beside the real one.
    std::future<ShowTimes> times_found =
        std::async(std::launch::async, [settings] { return find_show_times(settings); });
    std::optional<ShowTimes> times;
    auto ready_times = [&](bool wait) -> const ShowTimes* {
        if (!times && (wait || times_found.wait_for(std::chrono::seconds(0)) == std::future_status::ready))
            times = times_found.get();
        return times ? &*times : nullptr;
    };

    RealTimeShared shared;
    RealTimePacer pacer(shared, playback);
    // Ctrl-C (or SIGTERM) switches the PC off as closing the window does,
    // and the outputs are finished up to then.
    InterruptPacer interrupt;
    PlayerControl control({[](uint64_t) { std::this_thread::sleep_for(PAUSE_POLL); }}, [&](uint64_t target) {
        window.drop_waiting();
        audio.restart();
        pacer.restart();
        shared.through.store(target);
    });

    // The machine runs on a thread of its own, so that neither the window's
    // events nor a slow presentation ever hold it (and the sound) up; this
    // thread keeps the window: it answers events and presents the picture of
    // the moment being heard, dropping pictures it has no time for. A seek
    // back or --loop starts a new machine; the files (--wav, --screenshot,
    // --timeline) and the printed text follow the first run only.
    RunEnd first_run, run;
    std::exception_ptr failure;
    std::thread machine_thread([&] {
        try {
            uint64_t start = options.start_pit_clocks;
            for (bool first = true;; first = false) {
                MonitorFanOut monitors;
                SpeakerFanOut speakers;
                PacerChain pacers;
                RunUp run_up(&window, playback, &pacer, start);
                control.attach(&run_up);
                pacers.add(&control);
                pacers.add(&interrupt);
                if (first) outputs.attach(monitors, speakers, pacers);
                monitors.add(&run_up);
                if (playback) speakers.add(&run_up);
                pacers.add(&run_up);
                if (pc::Pacer* until = outputs.until_pacer()) pacers.add(until);
                pc::HostHooks hooks = outputs.hooks(monitors, speakers, pacers);
                if (!first) hooks.console = nullptr;
                pc::Machine machine(settings, hooks);
                const uint64_t hold = options.exit_at_end ? END_SCANOUT_PIT_CLOCKS
                                      : options.loop      ? RECORDING_HOLD_PIT_CLOCKS
                                                          : IDLE_FOR_EVER_PIT_CLOCKS;
                // The screenshots belong to the first run only.
                run = run_and_hold(machine, run_up.watching(first ? program : quiet_program), hold,
                                   options.until_pit_clocks, [&](uint64_t t) {
                                       if (first) outputs.program_ended(t);
                                   });
                control.attach(nullptr);
                if (first) first_run = run;
                if (const auto target = control.take_restart()) {
                    start = *target;
                } else if (options.loop && run.result.program_ended && !run.switched_off) {
                    start = options.start_pit_clocks;
                    window.drop_waiting();
                    audio.restart();
                    pacer.restart();
                    shared.through.store(start);
                } else {
                    break;
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        shared.machine_done.store(true);
    });

    double volume = 1.0;
    bool muted = false, caption = false, hint = true;
    uint64_t due = options.start_pit_clocks;
    std::optional<uint64_t> paused_due;  // the moment shown when the pause began
    std::vector<PlayerKey> keys;
    std::string title;
    while (!shared.machine_done.load()) {
        keys.clear();
        bool other_key = false;
        // Quitting fades the sound out at once, while the ring still holds
        // sound to fade (once the machine stops feeding it, it runs dry
        // within a device buffer, which cuts the waveform).
        auto quit = [&] {
            if (playback) playback->set_paused(true);
            control.switch_off();
        };
        if (!window.poll_events(&keys, &other_key)) quit();
        // After the end, as before, any other key closes the window.
        if (other_key && control.program_ended()) quit();
        if (interrupt.interrupted() && playback) playback->set_paused(true);
        for (PlayerKey k : keys) {
            hint = false;
            switch (k) {
            case PlayerKey::pause:
                control.set_paused(!control.paused());
                if (playback) playback->set_paused(control.paused());
                paused_due = control.paused() ? std::optional<uint64_t>(due) : std::nullopt;
                break;
            case PlayerKey::back:
            case PlayerKey::forward:
            case PlayerKey::previous_part:
            case PlayerKey::next_part:
            case PlayerKey::beginning: {
                const ShowTimes* t = ready_times(k == PlayerKey::previous_part || k == PlayerKey::next_part ||
                                                 k == PlayerKey::forward);
                due = seek_target(seek_of(k), due, t ? *t : ShowTimes{});
                control.request_seek(due);
                if (paused_due) paused_due = due;
                break;
            }
            case PlayerKey::screenshot: {
                const std::string name = unused_screenshot_name();
                const std::string error = window.save_screenshot(name);
                if (error.empty()) {
                    std::printf("sandglass: screenshot saved as %s\n", name.c_str());
                    std::fflush(stdout);
                } else {
                    report("cannot write " + name + ": " + error);
                }
                break;
            }
            case PlayerKey::mute:
                muted = !muted;
                break;
            case PlayerKey::louder:
            case PlayerKey::quieter:
                volume = std::clamp(volume + (k == PlayerKey::louder ? VOLUME_STEP : -VOLUME_STEP), 0.0, 1.0);
                volume = double(std::lround(volume * 10)) / 10;
                muted = false;
                break;
            case PlayerKey::caption:
                caption = !caption;
                break;
            case PlayerKey::choose_part:
                // The list shows only the steps found, so the times are there.
                if (const ShowTimes* t = ready_times(false);
                    t && size_t(window.part_menu_choice()) < t->parts.size()) {
                    due = t->parts[size_t(window.part_menu_choice())].start_pit_clocks;
                    control.request_seek(due);
                    if (paused_due) paused_due = due;
                }
                break;
            case PlayerKey::menu_up:
            case PlayerKey::menu_down:  // the window moves its list's choice
            case PlayerKey::none:
                break;
            }
        }
        if (playback) playback->set_gain(muted ? 0.0 : volume);

        // The moment to show: the one being heard while the sound paces the
        // run, else the one reached (a seek's target until the machine is
        // past it); held while paused, or moved to a seek made while paused.
        std::optional<uint64_t> heard;
        if (playback && shared.sound_paced.load()) heard = playback->heard_time();
        due = paused_due ? *paused_due : heard ? *heard : shared.through.load();
        const auto started = RealTimeSchedule::Clock::now();
        if (window.present_through(due) && playback)
            playback->note_stall(RealTimeSchedule::Clock::now() - started);

        const ShowTimes* t = ready_times(false);
        const PartSpan* part = t ? t->part_at(due) : nullptr;
        std::string now_title = part ? "Sandglass - " + part->name : std::string("Sandglass");
        if (hint) now_title += " - " + std::string(PLAYER_KEYS_HINT);
        if (now_title != title) window.set_title(title = now_title);
        if (caption) {
            std::string text = (part ? part->name : std::string("start-up")) + "  " + clock_text(due, true);
            if (t && t->end_pit_clocks) text += " / " + clock_text(*t->end_pit_clocks, false);
            if (control.paused()) text += "  paused";
            if (muted) text += "  muted";
            else if (volume < 1.0) text += "  volume " + std::to_string(std::lround(volume * 100)) + "%";
            window.set_caption(text);
            if (t) window.set_part_menu(part_menu_lines(*t, due), part ? int(part - t->parts.data()) : -1);
        } else {
            window.set_caption("");
            window.set_part_menu({}, -1);
        }
        std::this_thread::sleep_for(DISPLAY_WAIT);
    }
    // However the run ended, the sound fades before the device closes.
    audio.fade_out();
    machine_thread.join();
    if (failure) std::rethrow_exception(failure);
    if (!outputs.finish(first_run.end_pit_clocks, first_run.result.program_ended) || !outputs.commit())
        return EXIT_HOST_ERROR;
    if (interrupt.interrupted()) return EXIT_INTERRUPTED;
    return run.result.program_ended ? run.result.code : 0;
}

}  // namespace sg::host
