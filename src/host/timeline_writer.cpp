#include "host/timeline_writer.h"

#include "pc/machine.h"

namespace sg::host {

namespace {

double seconds(uint64_t pit_clocks) { return double(pit_clocks) / double(pc::PIT_INPUT_HZ); }

}  // namespace

TimelineWriter::TimelineWriter(const std::string& path) : file_(std::fopen(path.c_str(), "w")) {
    if (file_)
        std::fprintf(file_,
                     "# Sandglass timeline. Times are virtual seconds since power-on; positions are\n"
                     "# song order:row in hex.\n");
}

TimelineWriter::~TimelineWriter() {
    if (file_) std::fclose(file_);
}

void TimelineWriter::step_started(int step, std::string_view name, uint64_t t, uint16_t position) {
    step_name_ = std::string(name);
    step_start_ = t;
    if (!file_) return;
    std::fprintf(file_, "step %2d start %9.3f s  pos %02X:%02X  %s\n", step, seconds(t), position >> 8,
                 position & 0xFF, step_name_.c_str());
    std::fflush(file_);
}

void TimelineWriter::step_ended(int step, uint64_t t, uint16_t position, uint32_t frames) {
    if (!file_) return;
    const double length = seconds(t - step_start_);
    std::fprintf(file_, "step %2d end   %9.3f s  pos %02X:%02X  %s: %.3f s, %u frames", step, seconds(t),
                 position >> 8, position & 0xFF, step_name_.c_str(), length, frames);
    if (frames > 0 && length > 0) std::fprintf(file_, ", %.1f frames/s", double(frames) / length);
    std::fprintf(file_, "\n");
    std::fflush(file_);
}

void TimelineWriter::cue_waited(uint16_t cue, uint64_t start, uint64_t end, uint16_t position_at_start,
                                bool late) {
    if (!file_) return;
    if (late)
        std::fprintf(file_, "  cue %02X:%02X at %9.3f s  LATE: the song was already at %02X:%02X\n", cue >> 8,
                     cue & 0xFF, seconds(start), position_at_start >> 8, position_at_start & 0xFF);
    else
        std::fprintf(file_, "  cue %02X:%02X at %9.3f s  waited %.3f s (from %02X:%02X)\n", cue >> 8, cue & 0xFF,
                     seconds(end), seconds(end - start), position_at_start >> 8, position_at_start & 0xFF);
    std::fflush(file_);
}

}  // namespace sg::host
