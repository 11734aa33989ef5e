// What the show tells an observer about its own timing and drawing: the steps
// of the run sequence, every wait on a song position, and each frame a part
// draws with the parameters it drew it with. The host turns the timing into
// the --timeline file; tests read the frames. The show knows nothing of either.
#pragma once

#include <cstdint>
#include <initializer_list>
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
    // A part held its last picture for `ticks` music ticks, from `start` to
    // `end`. Waits and holds are the time of a step in which nothing is drawn.
    virtual void held(uint32_t ticks, uint64_t start, uint64_t end) = 0;
};

// One named parameter of a drawn frame or of an event.
struct PartValue {
    std::string_view key;
    int32_t value;
};

// Each part's account of its run: one record per drawn frame with the
// parameters it used (its tick first), and the things it does between frames
// (a palette load, a switch of phase, the start of a hold) as events. Keys are
// string literals named in the part's header. The show's context comes along
// so that an observer can look at the machine and the player as they stand;
// it must not change them.
class PartLog {
public:
    virtual ~PartLog() = default;
    virtual void frame(const Demo& demo, std::initializer_list<PartValue> values) = 0;
    virtual void event(const Demo& demo, std::string_view key, int32_t value) = 0;
};

// Waits until the song position is at least `cue` (compared as one unsigned
// 16-bit number) and reports the wait.
void wait_for_position(Demo& demo, uint16_t cue);
// Sets the tick counter to 0 and waits until it reaches `ticks`, the picture
// on the screen held; reports the hold.
void hold_for_ticks(Demo& demo, uint32_t ticks);
// Waits, the picture on the screen held, until the tick counter (not reset)
// reaches `tick`; reports the hold as the ticks it waited.
void hold_until_tick(Demo& demo, uint32_t tick);
// One frame of the running step drawn, with the parameters it was drawn with.
void frame_drawn(Demo& demo, std::initializer_list<PartValue> values);
// Something a part did between frames, for the part log.
void part_event(Demo& demo, std::string_view key, int32_t value);

}  // namespace sg
