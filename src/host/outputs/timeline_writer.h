// --timeline FILE: the show's own account of its timing, one line per event,
// written as the run goes: every step of the run sequence with the virtual
// time and song position at its start and end and the frames it drew, and
// every wait on a song position with how long it waited (or that the cue had
// already passed), every hold of a last picture, and each drawing step's rate:
// its frames over the time it spent drawing, its waits and holds left out.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "show/timeline.h"

namespace sg::host {

class TimelineWriter : public TimelineObserver {
public:
    // Opens `path` for writing; error() tells whether that worked.
    explicit TimelineWriter(const std::string& path);
    ~TimelineWriter() override;
    TimelineWriter(const TimelineWriter&) = delete;
    TimelineWriter& operator=(const TimelineWriter&) = delete;

    // The first failure to open, write or flush the file; empty while all is well.
    const std::string& error() const { return error_; }
    // Closes the file; returns the first failure, the close's included.
    std::string close();

    void step_started(int step, std::string_view name, uint64_t t, uint16_t position) override;
    void step_ended(int step, uint64_t t, uint16_t position, uint32_t frames) override;
    void cue_waited(uint16_t cue, uint64_t start, uint64_t end, uint16_t position_at_start,
                    bool late) override;
    void held(uint32_t ticks, uint64_t start, uint64_t end) override;

private:
    // Every line is flushed as it is written, so that the file is whole up
    // to where a run stopped; a failed write is remembered and no more are tried.
    void put(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::FILE* file_ = nullptr;
    std::string error_;
    std::string step_name_;
    uint64_t step_start_ = 0;
    uint64_t step_waits_ = 0;  // PIT clocks of the running step spent at cues
    uint64_t step_holds_ = 0;  // and holding pictures
};

}  // namespace sg::host
