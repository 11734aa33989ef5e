// When each step of the run sequence starts and ends, and when the program
// ends, learnt by running the show unpaced with no outputs (the same settings
// give the same run, so these are the times of any run with them). Places
// named by step resolve to times here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/seek/where.h"
#include "pc/settings.h"
#include "show/timeline.h"

namespace sg::host {

struct PartSpan {
    int step = 0;
    std::string name;
    uint64_t start_pit_clocks = 0;
    std::optional<uint64_t> end_pit_clocks;  // none while the step runs
};

struct ShowTimes {
    std::vector<PartSpan> parts;             // in run order, as far as the run got
    std::optional<uint64_t> end_pit_clocks;  // the program's end, when it was reached

    const PartSpan* find_step(int step) const;
    // The step running at virtual time t (the last one started at or before
    // it), or null before the first.
    const PartSpan* part_at(uint64_t t_pit_clocks) const;
};

// Keeps the step times of the run it observes, and passes every call on to
// `next` (may be null), so that it can sit in front of a timeline file.
class ShowTimesObserver : public TimelineObserver {
public:
    explicit ShowTimesObserver(TimelineObserver* next = nullptr) : next_(next) {}

    void step_started(int step, std::string_view name, uint64_t t, uint16_t position) override;
    void step_ended(int step, uint64_t t, uint16_t position, uint32_t frames) override;
    void cue_waited(uint16_t cue, uint64_t start, uint64_t end, uint16_t position_at_start, bool late) override;
    void held(uint32_t ticks, uint64_t start, uint64_t end) override;

    const ShowTimes& times() const { return times_; }
    ShowTimes& times() { return times_; }

private:
    TimelineObserver* next_;
    ShowTimes times_;
};

// Runs the show on a machine of its own with these settings, unpaced and with
// no outputs (nothing is scanned out), until the program ends, `enough` says
// the times found so far suffice, or virtual time `limit` is reached.
ShowTimes find_show_times(const pc::MachineSettings& settings,
                          const std::function<bool(const ShowTimes&)>& enough = {},
                          uint64_t limit_pit_clocks = UINT64_MAX);

// What find_show_times needs to run to for these places: true once every
// step they name has started (`start`) or ended (`until`).
std::function<bool(const ShowTimes&)> enough_for(const std::optional<Where>& start,
                                                 const std::optional<Where>& until);

// The virtual time a place stands for: a time as it is, a step's start (for
// a start) or its end (for an end). Nothing when the run never got there.
std::optional<uint64_t> start_time(const Where& where, const ShowTimes& times);
std::optional<uint64_t> end_time(const Where& where, const ShowTimes& times);

// The part list of --list-parts: one line a step (number, name, start and
// length in seconds), then the program's end.
std::string part_list_text(const ShowTimes& times);

}  // namespace sg::host
