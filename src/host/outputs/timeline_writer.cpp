/*
 * Turns the show's timing callbacks into lines of text. A step's start stores its name and time
 * and clears two idle totals, which the waits and holds reported after it add to; the step's end
 * then works out length and drawing rate from them, so the calls must come in that order. Output
 * goes through one function, which falls silent after the first error.
 */
#include "host/outputs/timeline_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "pc/machine.h"

namespace sg::host {

namespace {

double seconds(uint64_t pit_clocks) { return double(pit_clocks) / double(pc::PIT_INPUT_HZ); }

}  // namespace

TimelineWriter::TimelineWriter(const std::string& path) : file_(std::fopen(path.c_str(), "w")) {
    if (!file_) {
        error_ = std::strerror(errno);
        return;
    }
    put("# Sandglass timeline. Times are virtual seconds since power-on; positions are\n"
        "# song order:row in hex.\n");
}

TimelineWriter::~TimelineWriter() { close(); }

void TimelineWriter::put(const char* format, ...) {
    // Stopping here once an error is set keeps the first failure's text from being overwritten by
    // a later one.
    if (!file_ || !error_.empty()) return;
    va_list args;
    va_start(args, format);
    const int written = std::vfprintf(file_, format, args);
    va_end(args);
    if (written < 0 || std::fflush(file_) != 0) error_ = std::strerror(errno);
}

std::string TimelineWriter::close() {
    // The null check lets the destructor run after an explicit close without closing the file
    // twice.
    if (file_) {
        if (std::fclose(file_) != 0 && error_.empty()) error_ = std::strerror(errno);
        file_ = nullptr;
    }
    return error_;
}

void TimelineWriter::step_started(int step, std::string_view name, uint64_t t, uint16_t position) {
    step_name_ = std::string(name);
    step_start_ = t;
    // Without this reset, the previous step's idle time would be taken off this step's drawing
    // time.
    step_waits_ = step_holds_ = 0;
    put("step %2d start %9.3f s  pos %02X:%02X  %s\n", step, seconds(t), position >> 8, position & 0xFF,
        step_name_.c_str());
}

void TimelineWriter::step_ended(int step, uint64_t t, uint16_t position, uint32_t frames) {
    const uint64_t length = t - step_start_;
    // Capped at the step's length, since the unsigned subtraction below would wrap if idle time
    // exceeded it.
    const uint64_t idle = std::min(length, step_waits_ + step_holds_);
    char drawing[96] = "";
    // A rate needs two frames at least: a step that shows one picture (the
    // interlude) has none.
    if (frames > 1 && length > idle) {
        // A 10 s step with 2 s of waits and 1 s of holds that drew 210 frames gives 7 s at 30.0
        // frames/s.
        const double drawn = seconds(length - idle);
        std::snprintf(drawing, sizeof drawing, "; drawing %.3f s at %.1f frames/s", drawn, double(frames) / drawn);
    }
    char idle_text[64] = "";
    if (step_waits_ || step_holds_)
        std::snprintf(idle_text, sizeof idle_text, ", waits %.3f s, holds %.3f s", seconds(step_waits_),
                      seconds(step_holds_));
    put("step %2d end   %9.3f s  pos %02X:%02X  %s: %.3f s, %u frames%s%s\n", step, seconds(t), position >> 8,
        position & 0xFF, step_name_.c_str(), seconds(length), frames, idle_text, drawing);
}

void TimelineWriter::held(uint32_t ticks, uint64_t start, uint64_t end) {
    step_holds_ += end - start;
    put("  hold %u ticks from %9.3f s, %.3f s\n", ticks, seconds(start), seconds(end - start));
}

void TimelineWriter::cue_waited(uint16_t cue, uint64_t start, uint64_t end, uint16_t position_at_start,
                                bool late) {
    // Added before the late test, so a late cue's span counts too.
    step_waits_ += end - start;
    if (late)
        put("  cue %02X:%02X at %9.3f s  LATE: the song was already at %02X:%02X\n", cue >> 8, cue & 0xFF,
            seconds(start), position_at_start >> 8, position_at_start & 0xFF);
    else
        put("  cue %02X:%02X at %9.3f s  waited %.3f s (from %02X:%02X)\n", cue >> 8, cue & 0xFF, seconds(end),
            seconds(end - start), position_at_start >> 8, position_at_start & 0xFF);
}

}  // namespace sg::host
