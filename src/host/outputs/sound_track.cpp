#include "host/outputs/sound_track.h"

#include <algorithm>

#include "pc/machine.h"

namespace sg::host {

namespace {
// How far a block's own time may differ from the track's position before the
// track is brought back in step: 20 ms, beyond any rounding of the card's rate.
constexpr uint64_t TOLERANCE_FRAMES = TRACK_RATE_HZ / 50;
}  // namespace

uint64_t track_frame_at(uint64_t t) {
    // t * 44,100 stays well inside 64 bits for any run shorter than a year.
    return t * TRACK_RATE_HZ / pc::PIT_INPUT_HZ;
}

void SoundTrack::play(const int16_t* frames, size_t frame_count, uint32_t rate_hz,
                      uint64_t first_frame_time) {
    if (frame_count == 0 || rate_hz == 0) return;
    const uint64_t expected = track_frame_at(first_frame_time);
    if (expected > written_ + TOLERANCE_FRAMES) {
        emit_silence(expected - written_);
        resampler_.reset();
    }
    scratch_.clear();
    resampler_.process(frames, frame_count, rate_hz, scratch_);
    size_t skip = 0;
    if (written_ > expected + TOLERANCE_FRAMES) skip = size_t(written_ - expected);
    const size_t produced = scratch_.size() / 2;
    if (skip < produced) emit(scratch_.data() + 2 * skip, produced - skip);
}

void SoundTrack::catch_up(uint64_t t) {
    const uint64_t due = track_frame_at(t);
    if (due > written_ + TOLERANCE_FRAMES) {
        emit_silence(due - written_);
        resampler_.reset();
    }
}

void SoundTrack::pad_to(uint64_t frame_count) {
    if (frame_count > written_) emit_silence(frame_count - written_);
}

void SoundTrack::emit(const int16_t* frames, size_t frame_count) {
    const uint64_t room = limit_ > written_ ? limit_ - written_ : 0;
    const size_t n = size_t(std::min<uint64_t>(frame_count, room));
    if (n == 0) return;
    sink_(frames, n);
    written_ += n;
}

void SoundTrack::emit_silence(uint64_t frame_count) {
    static constexpr size_t CHUNK = 4096;
    const std::vector<int16_t> zeros(CHUNK * 2, 0);
    while (frame_count > 0) {
        const size_t n = size_t(std::min<uint64_t>(frame_count, CHUNK));
        const uint64_t before = written_;
        emit(zeros.data(), n);
        if (written_ == before) return;  // at the limit
        frame_count -= n;
    }
}

}  // namespace sg::host
