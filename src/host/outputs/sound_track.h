// The card's sound as one 44,100 Hz stereo stream in step with virtual time,
// for files (WAV, the recorder's sound track): frame k of the track is the
// sound at virtual time k / 44,100 s. Blocks are resampled from the card's
// rate; where the card's blocks leave a gap (or there is no card at all) the
// track is filled with silence, and where they would run ahead of their
// time the excess is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "host/pacing/resampler.h"
#include "pc/host_hooks.h"

namespace sg::host {

constexpr uint32_t TRACK_RATE_HZ = 44'100;

// Track frame at virtual time t (PIT clocks), rounded down.
uint64_t track_frame_at(uint64_t t_pit_clocks);

class SoundTrack : public pc::Speaker {
public:
    using Sink = std::function<void(const int16_t* frames, size_t frame_count)>;
    explicit SoundTrack(Sink sink) : sink_(std::move(sink)) {}

    void play(const int16_t* frames, size_t frame_count, uint32_t rate_hz,
              uint64_t first_frame_time) override;

    // Fills with silence up to virtual time t when the track lags it by more
    // than the tolerance (a card's blocks keep it in step on their own).
    void catch_up(uint64_t t_pit_clocks);
    // Pads with silence to exactly `frame_count` frames (no-op when longer).
    void pad_to(uint64_t frame_count);
    // No frame at or beyond `frame_count` is ever written.
    void set_limit(uint64_t frame_count) { limit_ = frame_count; }

    uint64_t frames_written() const { return written_; }

private:
    void emit(const int16_t* frames, size_t frame_count);
    void emit_silence(uint64_t frame_count);

    Sink sink_;
    Resampler resampler_{TRACK_RATE_HZ};
    std::vector<int16_t> scratch_;
    uint64_t written_ = 0;
    uint64_t limit_ = std::numeric_limits<uint64_t>::max();
};

}  // namespace sg::host
