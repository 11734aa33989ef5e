/*
 * Times the show's steps by running it on a probe machine that has only a pacer hooked up, so
 * nothing holds it to real time. The observer records parts as the machine runs, and the pacer
 * reads that same record at each safe point to decide when to stop. The other functions build that
 * stopping test, look up moments in the record or print it.
 */
#include "host/seek/show_times.h"

#include <cstdio>

#include "driver/driver.h"
#include "host/pacing/program_run.h"
#include "pc/machine.h"

namespace sg::host {

namespace {

double seconds(uint64_t t) { return double(t) / double(pc::PIT_INPUT_HZ); }

// Switches the probe's machine off once it has what it needs.
class EnoughPacer : public pc::Pacer {
public:
    EnoughPacer(const ShowTimes& times, const std::function<bool(const ShowTimes&)>& enough, uint64_t limit)
        : times_(times), enough_(enough), limit_(limit) {}
    // False switches the machine off, at the limit or once enough_ is satisfied; an empty enough_
    // leaves just the limit.
    bool pace(uint64_t now) override { return now < limit_ && !(enough_ && enough_(times_)); }

private:
    // A reference, so that the test sees parts added during the run; the observer must outlive the
    // pacer.
    const ShowTimes& times_;
    const std::function<bool(const ShowTimes&)>& enough_;
    uint64_t limit_;
};

}  // namespace

const PartSpan* ShowTimes::find_step(int step) const {
    for (const PartSpan& p : parts)
        if (p.step == step) return &p;
    return nullptr;
}

// Relies on parts being in order of start: the last one begun by t wins, and stays the answer
// through a gap until the next starts. Null before the first.
const PartSpan* ShowTimes::part_at(uint64_t t) const {
    const PartSpan* found = nullptr;
    for (const PartSpan& p : parts)
        if (p.start_pit_clocks <= t) found = &p;
    return found;
}

void ShowTimesObserver::step_started(int step, std::string_view name, uint64_t t, uint16_t position) {
    times_.parts.push_back({step, std::string(name), t, std::nullopt});
    if (next_) next_->step_started(step, name, t, position);
}

void ShowTimesObserver::step_ended(int step, uint64_t t, uint16_t position, uint32_t frames) {
    // An end that does not match the latest part is not recorded, though it is still passed on.
    if (!times_.parts.empty() && times_.parts.back().step == step) times_.parts.back().end_pit_clocks = t;
    if (next_) next_->step_ended(step, t, position, frames);
}

void ShowTimesObserver::cue_waited(uint16_t cue, uint64_t start, uint64_t end, uint16_t position_at_start,
                                   bool late) {
    if (next_) next_->cue_waited(cue, start, end, position_at_start, late);
}

void ShowTimesObserver::held(uint32_t ticks, uint64_t start, uint64_t end) {
    if (next_) next_->held(ticks, start, end);
}

ShowTimes find_show_times(const pc::MachineSettings& settings, const std::function<bool(const ShowTimes&)>& enough,
                          uint64_t limit) {
    ShowTimesObserver observer;
    EnoughPacer pacer(observer.times(), enough, limit);
    pc::HostHooks hooks;
    hooks.pacer = &pacer;
    pc::Machine machine(settings, hooks);
    const RunResult result = run_program(machine, [&observer](pc::Machine& m) { run_demo(m, &observer); });
    // Left empty unless the program itself ended, which tells callers that the end is not known.
    if (result.program_ended) observer.times().end_pit_clocks = machine.now();
    return observer.times();
}

std::function<bool(const ShowTimes&)> enough_for(const std::optional<Where>& start,
                                                 const std::optional<Where>& until) {
    // 0 stands for no step wanted.
    const int start_step = start && start->kind == Where::Kind::step ? start->step : 0;
    const int until_step = until && until->kind == Where::Kind::step ? until->step : 0;
    return [start_step, until_step](const ShowTimes& t) {
        const PartSpan* s = start_step ? t.find_step(start_step) : nullptr;
        const PartSpan* u = until_step ? t.find_step(until_step) : nullptr;
        // A start needs its step only begun, an end needs its step finished: with start step 3 and
        // until step 5 the probe runs until 5 has ended. With neither, it is satisfied at once.
        return (!start_step || s) && (!until_step || (u && u->end_pit_clocks));
    };
}

std::optional<uint64_t> start_time(const Where& where, const ShowTimes& times) {
    if (where.kind == Where::Kind::time) return where.t_pit_clocks;
    const PartSpan* p = times.find_step(where.step);
    if (!p) return std::nullopt;
    return p->start_pit_clocks;
}

// Empty both for a step not found and for one that has no recorded end.
std::optional<uint64_t> end_time(const Where& where, const ShowTimes& times) {
    if (where.kind == Where::Kind::time) return where.t_pit_clocks;
    const PartSpan* p = times.find_step(where.step);
    if (!p) return std::nullopt;
    return p->end_pit_clocks;
}

std::string part_list_text(const ShowTimes& times) {
    std::string text = "step  start s  length s  name\n";
    char line[160];
    for (const PartSpan& p : times.parts) {
        // A part from 2 s to 5.5 s prints 2.000 and 3.500; one without an end gets a dash for its
        // length.
        if (p.end_pit_clocks)
            std::snprintf(line, sizeof line, "%4d %8.3f %9.3f  %s\n", p.step, seconds(p.start_pit_clocks),
                          seconds(*p.end_pit_clocks - p.start_pit_clocks), p.name.c_str());
        else
            std::snprintf(line, sizeof line, "%4d %8.3f %9s  %s\n", p.step, seconds(p.start_pit_clocks), "-",
                          p.name.c_str());
        text += line;
    }
    if (times.end_pit_clocks) {
        std::snprintf(line, sizeof line, "end  %8.3f\n", seconds(*times.end_pit_clocks));
        text += line;
    }
    return text;
}

}  // namespace sg::host
