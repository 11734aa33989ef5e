// What the show tells an observer about its own timing: the steps of the run
// sequence, every wait on a song position, and the frames each part draws.
// The host turns it into the --timeline file; the show knows nothing of that.
#pragma once

#include <cstdint>
#include <string_view>

namespace sg {

struct Demo;

class TimelineObserver {
public:
    virtual ~TimelineObserver() = default;
    // A step of the run sequence starts or ends, at virtual time t (PIT
    // clocks) and song position (order << 8 | row).
    virtual void step_started(int step, std::string_view name, uint64_t t, uint16_t position) = 0;
    virtual void step_ended(int step, uint64_t t, uint16_t position, uint32_t frames) = 0;
    // A wait for song position `cue` ran from `start` to `end`; `late` when
    // the song was already at or past the cue when the wait began.
    virtual void cue_waited(uint16_t cue, uint64_t start, uint64_t end, uint16_t position_at_start,
                            bool late) = 0;
};

// Waits until the song position is at least `cue` (compared as one unsigned
// 16-bit number) and reports the wait.
void wait_for_position(Demo& demo, uint16_t cue);
// Counts one drawn frame of the running step.
void count_frame(Demo& demo);

}  // namespace sg
