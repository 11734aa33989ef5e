// The program's entry: start-up (machine checks, frame store, first song),
// the run sequence of the parts, and shutdown with the closing text. It
// always ends through DOS function 4Ch: 0 after the closing text, 1 after
// "DOS error !", 2 when the machine is refused.
#pragma once

namespace sg::pc {
class Machine;
}

namespace sg {

class TimelineObserver;
class PartLog;

// The observers may be null: `timeline` hears of the steps and cue waits,
// `part_log` of every frame the parts draw.
[[noreturn]] void run_demo(pc::Machine& m, TimelineObserver* timeline = nullptr, PartLog* part_log = nullptr);

}  // namespace sg
