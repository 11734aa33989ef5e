// Stereo 16-bit resampling by linear interpolation, for a stream that arrives
// in blocks whose input rate may change from block to block (the GF1's output
// rate follows its active-voice count) while the output rate stays fixed.
//
// Positions are kept exactly as rationals: `position_` counts input frames in
// units of 1/out_rate_hz, relative to the first frame of the next block, so no
// error accumulates however long the stream runs. At equal rates the output
// is the input, sample for sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sg::host {

class Resampler {
public:
    explicit Resampler(uint32_t out_rate_hz) : out_rate_hz_(out_rate_hz) {}

    uint32_t out_rate_hz() const { return out_rate_hz_; }

    // Appends the resampled frames of `frame_count` interleaved stereo input
    // frames at `in_rate_hz` to `out` (interleaved stereo).
    void process(const int16_t* frames, size_t frame_count, uint32_t in_rate_hz,
                 std::vector<int16_t>& out);

    // Forgets the stream: the next block starts afresh from silence.
    void reset();

private:
    uint32_t out_rate_hz_;
    int64_t position_ = 0;      // next output position, input frames x out_rate_hz_
    int16_t previous_[2] = {};  // the last input frame (position -1 of the next block)
};

}  // namespace sg::host
