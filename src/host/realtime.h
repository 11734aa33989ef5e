// A real-time run: the window, the sound device and the pacing that keeps
// virtual time in step with the listener (see audio_playback.h) or, without
// sound, with the wall clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "host/session.h"

namespace sg::host {

// Wall-clock pacing: virtual time t is due at wall time w0 + (t - t0). A
// machine that has fallen more than 100 ms behind starts afresh from where it
// is (the show skips over a short stall by running flat out, and does not
// race to make up a long one).
class WallSchedule {
public:
    using Clock = std::chrono::steady_clock;

    // How long to wait before virtual time t may go on (zero when late).
    Clock::duration wait_for(uint64_t t_pit_clocks, Clock::time_point now);
    void restart(uint64_t t_pit_clocks, Clock::time_point now);

private:
    bool started_ = false;
    uint64_t t0_ = 0;
    Clock::time_point w0_{};
};

// Starts SDL's video; returns an empty string when a display is there.
std::string start_video();
void stop_video();

// A real-time run in a window (SDL video already started). Returns the exit
// status.
int run_realtime(const Options& options, const pc::MachineSettings& settings,
                 const Program& program);

}  // namespace sg::host
