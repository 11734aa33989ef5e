// How long a real-time run must wait before virtual time may go on, shared by
// every real-time host (the SDL window, the web page): each sleeps and
// presents in its own way and asks this how long.
//
// While sound flows and the device takes it, the sound sets the pace: the
// ring between the card and the device is kept at its target fill, so the
// virtual clock follows the device's own consumption and no drift between
// its crystal and the wall clock can build up. Otherwise (no card, silence,
// or a device that has stopped taking sound) virtual time follows the wall
// clock. The picture due is the moment being heard while the sound paces,
// else the moment reached.
#pragma once

#include <chrono>
#include <cstdint>

namespace sg::host {

class AudioPlayback;

// Wall-clock pacing: virtual time t is due at wall time w0 + (t - t0). A
// machine that has fallen more than LATE_LIMIT behind starts afresh from
// where it is (the show skips over a short stall by running flat out, and
// does not race to make up a long one).
class WallSchedule {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto LATE_LIMIT = std::chrono::milliseconds(100);

    // How long to wait before virtual time t may go on (zero when late).
    Clock::duration wait_for(uint64_t t_pit_clocks, Clock::time_point now);
    void restart(uint64_t t_pit_clocks, Clock::time_point now);

private:
    bool started_ = false;
    uint64_t t0_ = 0;
    Clock::time_point w0_{};
};

class RealTimeSchedule {
public:
    using Clock = WallSchedule::Clock;
    // A device that has taken nothing for this long no longer paces the run.
    static constexpr auto DEVICE_STALL = std::chrono::milliseconds(250);

    // `audio`: the sound device's feed, or nullptr for a silent run.
    explicit RealTimeSchedule(AudioPlayback* audio);

    // How long virtual time t must wait at wall time `now` (zero: go on).
    Clock::duration wait_for(uint64_t t_pit_clocks, Clock::time_point now);
    // Whether the last wait_for was paced by the sound device.
    bool sound_paced() const { return audio_ && !wall_paced_; }
    // The virtual time whose picture is due, with t the time reached.
    uint64_t due_picture_time(uint64_t t_pit_clocks) const;

private:
    bool sound_paces(uint64_t t_pit_clocks, Clock::time_point now);

    AudioPlayback* audio_;
    WallSchedule wall_;
    bool wall_paced_ = true;
    uint64_t consumed_ = 0;
    Clock::time_point last_consumed_;
};

}  // namespace sg::host
