// --timeline FILE: the show's own account of its timing, one line per event,
// written as the run goes: every step of the run sequence with the virtual
// time and song position at its start and end and the frames it drew, and
// every wait on a song position with how long it waited (or that the cue had
// already passed), every hold of a last picture, and each drawing step's rate:
// its frames over the time it spent drawing, its waits and holds left out.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/output_file.h"
#include "show/timeline.h"

namespace sg::host {

class TimelineWriter : public TimelineObserver {
public:
    // Opens `path` for writing as a cli::OutputFile; error() tells whether
    // that worked.
    explicit TimelineWriter(const std::string& path);
    ~TimelineWriter() override;
    TimelineWriter(const TimelineWriter&) = delete;
    TimelineWriter& operator=(const TimelineWriter&) = delete;

    // The first failure to open or write the file, as a whole message; empty
    // while all is well.
    const std::string& error() const { return error_; }
    // Ends the writing; returns the first failure.
    std::string close();
    // Puts the file in place, once the run has succeeded; without it the
    // path keeps what it held. Returns the first failure.
    std::string commit();
    // The output, to tell outputs that are one file; null if it did not open.
    const cli::OutputFile* file() const { return file_.get(); }

    void step_started(int step, std::string_view name, uint64_t t, uint16_t position) override;
    void step_ended(int step, uint64_t t, uint16_t position, uint32_t frames) override;
    void cue_waited(uint16_t cue, uint64_t start, uint64_t end, uint16_t position_at_start,
                    bool late) override;
    void held(uint32_t ticks, uint64_t start, uint64_t end) override;

private:
    // Every line is written as it comes, so that the file is whole up to
    // where a run stopped; a failed write is remembered and no more are tried.
    void put(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::string error_;  // before file_: its open reports here
    std::unique_ptr<cli::OutputFile> file_;
    std::string step_name_;
    uint64_t step_start_ = 0;
    uint64_t step_waits_ = 0;  // PIT clocks of the running step spent at cues
    uint64_t step_holds_ = 0;  // and holding pictures
};

}  // namespace sg::host
