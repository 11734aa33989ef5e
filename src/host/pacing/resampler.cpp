#include "host/pacing/resampler.h"

namespace sg::host {

void Resampler::process(const int16_t* frames, size_t frame_count, uint32_t in_rate_hz,
                        std::vector<int16_t>& out) {
    if (frame_count == 0 || in_rate_hz == 0 || out_rate_hz_ == 0) return;
    const int64_t unit = out_rate_hz_;
    const int64_t last = int64_t(frame_count - 1) * unit;
    // Input frame i of this block, with frame -1 being the previous block's last.
    auto sample = [&](int64_t i, int channel) -> int64_t {
        return i < 0 ? previous_[channel] : frames[size_t(i) * 2 + size_t(channel)];
    };
    while (position_ <= last) {
        // position_ >= -unit here, so the floor division below is exact.
        const int64_t i = position_ >= 0 ? position_ / unit : -1;
        const int64_t frac = position_ - i * unit;  // 0 <= frac < unit
        for (int c = 0; c < 2; ++c) {
            const int64_t a = sample(i, c);
            int64_t v = a;
            if (frac != 0) {
                const int64_t b = sample(i + 1, c);
                const int64_t num = (b - a) * frac;
                // Round to nearest, halves away from zero, symmetric in sign.
                v = a + (num >= 0 ? (num + unit / 2) / unit : -((-num + unit / 2) / unit));
            }
            out.push_back(int16_t(v));
        }
        position_ += in_rate_hz;
    }
    position_ -= int64_t(frame_count) * unit;
    previous_[0] = frames[(frame_count - 1) * 2];
    previous_[1] = frames[(frame_count - 1) * 2 + 1];
}

void Resampler::reset() {
    position_ = 0;
    previous_[0] = previous_[1] = 0;
}

}  // namespace sg::host
