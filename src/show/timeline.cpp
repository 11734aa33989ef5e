#include "show/timeline.h"

#include "show/demo.h"

namespace sg {

void wait_for_position(Demo& demo, uint16_t cue) {
    pc::Machine& m = demo.m;
    const uint64_t start = m.now();
    const uint16_t at_start = music_get_position(m, demo.music);
    if (at_start < cue) music_wait_position(m, demo.music, [cue](uint16_t position) { return position >= cue; });
    if (demo.timeline) demo.timeline->cue_waited(cue, start, m.now(), at_start, at_start >= cue);
    part_event(demo, "cue", cue);
}

void hold_for_ticks(Demo& demo, uint32_t ticks) {
    pc::Machine& m = demo.m;
    const uint64_t start = m.now();
    music_set_ticks(m, demo.music, 0);
    music_wait_ticks(m, demo.music, [ticks](uint32_t now) { return now >= ticks; });
    if (demo.timeline) demo.timeline->held(ticks, start, m.now());
}

void hold_until_tick(Demo& demo, uint32_t tick) {
    pc::Machine& m = demo.m;
    const uint64_t start = m.now();
    const uint32_t from = music_get_ticks(m, demo.music);
    uint32_t now = from;
    if (now < tick) now = music_wait_ticks(m, demo.music, [tick](uint32_t t) { return t >= tick; });
    if (demo.timeline) demo.timeline->held(now - from, start, m.now());
}

void frame_drawn(Demo& demo, std::initializer_list<PartValue> values) {
    ++demo.step_frames;
    if (demo.part_log) demo.part_log->frame(demo, values);
}

void part_event(Demo& demo, std::string_view key, int32_t value) {
    if (demo.part_log) demo.part_log->event(demo, key, value);
}

}  // namespace sg
