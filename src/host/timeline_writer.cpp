#include "host/timeline_writer.h"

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
    if (!file_ || !error_.empty()) return;
    va_list args;
    va_start(args, format);
    const int written = std::vfprintf(file_, format, args);
    va_end(args);
    if (written < 0 || std::fflush(file_) != 0) error_ = std::strerror(errno);
}

std::string TimelineWriter::close() {
    if (file_) {
        if (std::fclose(file_) != 0 && error_.empty()) error_ = std::strerror(errno);
        file_ = nullptr;
    }
    return error_;
}

void TimelineWriter::step_started(int step, std::string_view name, uint64_t t, uint16_t position) {
    step_name_ = std::string(name);
    step_start_ = t;
    put("step %2d start %9.3f s  pos %02X:%02X  %s\n", step, seconds(t), position >> 8, position & 0xFF,
        step_name_.c_str());
}

void TimelineWriter::step_ended(int step, uint64_t t, uint16_t position, uint32_t frames) {
    const double length = seconds(t - step_start_);
    char rate[32] = "";
    if (frames > 0 && length > 0) std::snprintf(rate, sizeof rate, ", %.1f frames/s", double(frames) / length);
    put("step %2d end   %9.3f s  pos %02X:%02X  %s: %.3f s, %u frames%s\n", step, seconds(t), position >> 8,
        position & 0xFF, step_name_.c_str(), length, frames, rate);
}

void TimelineWriter::cue_waited(uint16_t cue, uint64_t start, uint64_t end, uint16_t position_at_start,
                                bool late) {
    if (late)
        put("  cue %02X:%02X at %9.3f s  LATE: the song was already at %02X:%02X\n", cue >> 8, cue & 0xFF,
            seconds(start), position_at_start >> 8, position_at_start & 0xFF);
    else
        put("  cue %02X:%02X at %9.3f s  waited %.3f s (from %02X:%02X)\n", cue >> 8, cue & 0xFF, seconds(end),
            seconds(end - start), position_at_start >> 8, position_at_start & 0xFF);
}

}  // namespace sg::host
