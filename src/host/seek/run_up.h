// A run that begins at a later moment than power-on: the PC runs from
// power-on, unpaced and unseen, to its start, and only then do the live
// outputs see it. Before the start no retrace is scanned out (the monitor
// behind declines them all) except those of the last 20 ms, so that the
// picture on the screen at the start is there; the live sound is cut to the
// frames at or after the start; the live pacer (the real-time clock) is not
// asked, so the run-up goes as fast as the host allows. Once the program has
// ended every retrace is wanted again, so that a start past the end finds the
// final screen.
//
// Files that keep their own time (the WAV, the recorder, screenshots) are
// told the start instead and take every sound block: their resampling stays
// the same as the whole run's, so what they write is the whole run's from
// the start on. A start may be moved on later (a seek forward); a seek
// backward needs a new machine, since the run cannot go back.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/pacing/program_run.h"
#include "pc/host_hooks.h"

namespace sg::host {

class RunUp : public pc::Monitor, public pc::Speaker, public pc::Pacer {
public:
    // Retraces this long before the start are scanned out: more than the
    // longest retrace period (60 Hz), so the last one before the start is.
    static constexpr uint64_t LOOKBEHIND_PIT_CLOCKS = 1'193'182 / 50;

    // Any of the three may be null (nothing of that kind is live).
    RunUp(pc::Monitor* monitor, pc::Speaker* speaker, pc::Pacer* pacer, uint64_t start_pit_clocks = 0);

    // Machine's thread only, between safe points (from a pacer).
    void set_start(uint64_t start_pit_clocks);
    uint64_t start() const { return start_; }
    // Whether the run is past its run-up at virtual time t.
    bool started(uint64_t t_pit_clocks) const { return t_pit_clocks >= start_; }

    bool wants(uint64_t t_pit_clocks) override;
    void show(const pc::Picture& picture) override;
    void play(const int16_t* frames, size_t frame_count, uint32_t rate_hz, uint64_t first_frame_time) override;
    bool pace(uint64_t now_pit_clocks) override;

    // The program, telling this run-up when it ends.
    Program watching(Program program);
    // Whether the program has ended (any thread).
    bool program_ended() const { return program_ended_.load(); }

private:
    pc::Monitor* monitor_;
    pc::Speaker* speaker_;
    pc::Pacer* pacer_;
    uint64_t start_;
    std::atomic<bool> program_ended_{false};
};

// The first card frame of a block, at `rate_hz` from `first_frame_time`,
// whose time is at or after t (frame_count when none is).
size_t first_frame_at_or_after(uint64_t t_pit_clocks, size_t frame_count, uint32_t rate_hz,
                               uint64_t first_frame_time);

}  // namespace sg::host
