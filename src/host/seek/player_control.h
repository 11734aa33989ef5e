// The viewer's controls of a real-time run, between whatever takes the keys
// (the window's thread, the page's events) and the machine: pause and seek,
// acted on at the machine's next safe point as a pacer at the front of its
// chain:
//
// - a pause holds the machine at its next safe point once it is past its
//   run-up, so virtual time stands still (and with it the pictures and the
//   sound the card makes); the sound device fades out on its own;
// - a seek forward moves the run-up's start on: the machine runs on unpaced
//   and unseen to the target;
// - a seek back switches this machine off and tells its run to start again
//   from power-on, unpaced, to the target (with the same settings, so the
//   same power-on clock and the same show).
//
// Either way `cut` is called first, with the target, on the machine's
// thread, for the host to drop the pictures and sound still waiting to be
// presented.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "host/seek/run_up.h"
#include "pc/host_hooks.h"

namespace sg::host {

class PlayerControl : public pc::Pacer {
public:
    // How the machine's side waits, which differs by host.
    struct Waits {
        // Called over and over while a pause holds the machine at
        // `now_pit_clocks`: a short sleep where keys come from another
        // thread, the browser's turn on the page.
        std::function<void(uint64_t now_pit_clocks)> hold;
        // Called at each safe point of a run-up: the page gives the browser
        // its turn now and then, so that it answers while it seeks.
        std::function<void()> during_run_up = {};
    };

    explicit PlayerControl(Waits waits, std::function<void(uint64_t target_pit_clocks)> cut = {})
        : waits_(std::move(waits)), cut_(std::move(cut)) {}

    // Any thread.
    void request_seek(uint64_t target_pit_clocks);
    void set_paused(bool paused) { paused_.store(paused); }
    bool paused() const { return paused_.load(); }
    void switch_off() { switch_off_.store(true); }
    bool switched_off() const { return switch_off_.load(); }
    // Whether the current run's program has ended.
    bool program_ended() const { return program_ended_.load(); }

    // Machine's side: the run-up of the machine now running.
    void attach(RunUp* run_up) { run_up_ = run_up; }
    bool pace(uint64_t now_pit_clocks) override;
    // After a run was switched off for a seek back: its target (once).
    std::optional<uint64_t> take_restart();

private:
    Waits waits_;
    std::function<void(uint64_t)> cut_;
    RunUp* run_up_ = nullptr;
    std::mutex mutex_;
    std::optional<uint64_t> seek_;
    std::optional<uint64_t> restart_;
    std::atomic<bool> paused_{false};
    std::atomic<bool> switch_off_{false};
    std::atomic<bool> program_ended_{false};
};

}  // namespace sg::host
