#include "driver/timeline.h"

#include "driver/demo.h"

namespace sg {

void wait_for_position(Demo& demo, uint16_t cue) {
    pc::Machine& m = demo.m;
    const uint64_t start = m.now();
    const uint16_t at_start = music_get_position(m, demo.music);
    uint16_t position = at_start;
    while (position < cue) position = music_get_position(m, demo.music);
    if (demo.timeline) demo.timeline->cue_waited(cue, start, m.now(), at_start, at_start >= cue);
}

void count_frame(Demo& demo) { ++demo.step_frames; }

}  // namespace sg
