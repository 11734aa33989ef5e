#include "host/seek/run_up.h"

#include "pc/machine.h"

namespace sg::host {

RunUp::RunUp(pc::Monitor* monitor, pc::Speaker* speaker, pc::Pacer* pacer, uint64_t start)
    : monitor_(monitor), speaker_(speaker), pacer_(pacer), start_(start) {}

void RunUp::set_start(uint64_t start) { start_ = start; }

bool RunUp::wants(uint64_t t) {
    if (!monitor_) return false;
    if (!program_ended_ && t + LOOKBEHIND_PIT_CLOCKS < start_) return false;
    return monitor_->wants(t);
}

void RunUp::show(const pc::Picture& picture) {
    if (monitor_) monitor_->show(picture);
}

size_t first_frame_at_or_after(uint64_t t, size_t frame_count, uint32_t rate_hz, uint64_t first) {
    if (t <= first) return 0;
    // Frame i is at first + i * PIT / rate: the least i with i * PIT >= (t - first) * rate.
    const uint64_t i = ((t - first) * rate_hz + pc::PIT_INPUT_HZ - 1) / pc::PIT_INPUT_HZ;
    return i >= frame_count ? frame_count : size_t(i);
}

void RunUp::play(const int16_t* frames, size_t frame_count, uint32_t rate_hz, uint64_t first_frame_time) {
    if (!speaker_ || rate_hz == 0) return;
    const size_t skip = first_frame_at_or_after(start_, frame_count, rate_hz, first_frame_time);
    if (skip >= frame_count) return;
    const uint64_t offset = uint64_t(skip) * pc::PIT_INPUT_HZ / rate_hz;
    speaker_->play(frames + 2 * skip, frame_count - skip, rate_hz, first_frame_time + offset);
}

bool RunUp::pace(uint64_t now) {
    if (now < start_ || !pacer_) return true;
    return pacer_->pace(now);
}

Program RunUp::watching(Program program) {
    return [this, program = std::move(program)](pc::Machine& m) {
        program_ended_ = false;
        // Whether it returns, ends through DOS or faults, the screen is final
        // from here on; only a switch-off leaves it unfinished.
        try {
            program(m);
        } catch (const pc::PoweredOff&) {
            throw;
        } catch (...) {
            program_ended_ = true;
            throw;
        }
        program_ended_ = true;
    };
}

}  // namespace sg::host
