#include "pc/gf1_mixer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sg::pc {

namespace {

// A sample interpolated to 9 fractional bits spans +-2^16; times a gain of
// 2^24 (1.0, pan included) that is 2^40. Each voice adds it to the int32
// accumulator shifted by VOICE_SHIFT (2^24 at most, so 32 voices fit), and
// the sum is shifted by OUTPUT_SHIFT: one full-scale voice at gain 1 gives
// 2^13 = 1/4 of int16 full scale, so a song's usual dozen voices at their
// usual levels peak around -7 dBFS and only a pile-up reaches the soft knee.
constexpr int VOICE_SHIFT = 16;
constexpr int32_t SOFT_KNEE = 24576;  // 3/4 of full scale
constexpr int32_t FULL_SCALE = 32767;

// Soft saturation above the knee: y = k + o r / (o + r), o the overshoot and
// r the room left; slope 1 at the knee, approaching full scale.
int16_t soft_clip(int32_t x) {
    constexpr int64_t room = FULL_SCALE - SOFT_KNEE;
    if (x > SOFT_KNEE) {
        const int64_t over = x - SOFT_KNEE;
        return int16_t(SOFT_KNEE + over * room / (over + room));
    }
    if (x < -SOFT_KNEE) {
        const int64_t over = -SOFT_KNEE - x;
        return int16_t(-SOFT_KNEE - over * room / (over + room));
    }
    return int16_t(x);
}

// A voice that has just stepped past its boundary (at or above the end going
// up, at or below the start going down): loops wrap with the overshoot
// carried, bidirectional loops turn back by it, anything else stops at the
// boundary. False when the voice stops. A loop shorter than one step keeps
// the position inside it; an empty or inverted loop holds it at a bound.
bool cross_boundary(int32_t& position, uint8_t& control, int32_t start, int32_t end) {
    const int32_t length = end - start;
    if (!(control & GF1_CTRL_DOWN)) {
        if (!(control & GF1_CTRL_LOOP)) {
            position = end;
            control |= GF1_CTRL_STOPPED;
            return false;
        }
        const int32_t over = length > 0 ? (position - end) % length : 0;
        if (control & GF1_CTRL_BIDIRECTIONAL) {
            position = length > 0 ? end - over : end;
            control |= GF1_CTRL_DOWN;
        } else {
            position = start + over;
        }
        return true;
    }
    if (!(control & GF1_CTRL_LOOP)) {
        position = start;
        control |= GF1_CTRL_STOPPED;
        return false;
    }
    const int32_t over = length > 0 ? (start - position) % length : 0;
    if (control & GF1_CTRL_BIDIRECTIONAL) {
        position = start + over;
        control &= uint8_t(~GF1_CTRL_DOWN);
    } else {
        position = length > 0 ? end - over : start;
    }
    return true;
}

// Steps until a voice at `position` moving by `step` a frame crosses its
// boundary (at least 1).
uint32_t steps_to_boundary(int32_t position, int32_t step, bool down, int32_t start, int32_t end) {
    if (step == 0) return std::numeric_limits<uint32_t>::max();
    const int32_t distance = down ? position - start : end - position;
    return distance <= 0 ? 1u : uint32_t((distance + step - 1) / step);
}

// One step of a volume ramp (12-bit volume); false when it stops at a bound.
bool step_ramp(uint16_t& volume, uint8_t& control, uint8_t rate, uint8_t low_bound, uint8_t high_bound) {
    const int increment = rate & 0x3F;
    const int low = low_bound << 4;
    const int high = high_bound << 4;
    int v = volume;
    if (control & GF1_CTRL_DOWN) {
        v -= increment;
        if (v > low) {
            volume = uint16_t(v);
            return true;
        }
        if (control & GF1_CTRL_LOOP) {
            if (control & GF1_CTRL_BIDIRECTIONAL) {
                volume = uint16_t(low);
                control &= uint8_t(~GF1_CTRL_DOWN);
            } else {
                volume = uint16_t(high);
            }
            return true;
        }
        volume = uint16_t(low);
    } else {
        v += increment;
        if (v < high) {
            volume = uint16_t(v);
            return true;
        }
        if (control & GF1_CTRL_LOOP) {
            if (control & GF1_CTRL_BIDIRECTIONAL) {
                volume = uint16_t(high);
                control |= GF1_CTRL_DOWN;
            } else {
                volume = uint16_t(low);
            }
            return true;
        }
        volume = uint16_t(high);
    }
    control |= GF1_CTRL_STOPPED;
    return false;
}

}  // namespace

uint32_t gf1_volume_gain_q24(uint16_t volume12) {
    const uint32_t v = volume12 & 0xFFFu;
    return v == 0 ? 0 : (256 + (v & 0xFF)) << (v >> 8);
}

uint32_t gf1_pan_gain_q15(uint8_t pan, bool right) {
    const int p = pan & 15;
    const double n = p < 7 ? (p - 7) / 7.0 : (p - 7) / 8.0;
    const double theta = (n + 1.0) * std::acos(-1.0) / 4.0;
    return uint32_t(std::lround((right ? std::sin(theta) : std::cos(theta)) * 32768.0));
}

Gf1Mixer::Gf1Mixer() : accumulator_(2 * CHUNK_FRAMES, 0) {
    for (uint16_t v = 0; v < volume_gain_q24_.size(); ++v) volume_gain_q24_[v] = gf1_volume_gain_q24(v);
    for (uint8_t p = 0; p < 16; ++p) {
        pan_left_q15_[p] = gf1_pan_gain_q15(p, false);
        pan_right_q15_[p] = gf1_pan_gain_q15(p, true);
    }
}

void Gf1Mixer::mix(std::span<Voice> voices, const uint8_t* dram, uint32_t frames, bool audible, int16_t* out) {
    int32_t* acc = accumulator_.data();
    std::fill(acc, acc + 2 * frames, 0);
    for (Voice& v : voices) mix_voice(v, dram, acc, frames);
    if (!audible) {
        std::fill(out, out + 2 * frames, int16_t(0));
        return;
    }
    // Most frames sit below the knee: a plain pass, redone through the soft
    // knee only for chunks that reach it.
    constexpr int32_t half = 1 << (OUTPUT_SHIFT - 1);
    int32_t peak = 0;
    for (uint32_t i = 0; i < 2 * frames; ++i) {
        const int32_t y = (acc[i] + half) >> OUTPUT_SHIFT;
        peak = std::max(peak, y < 0 ? -y : y);
        out[i] = int16_t(std::clamp(y, -SOFT_KNEE, SOFT_KNEE));
    }
    if (peak > SOFT_KNEE) {
        for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = soft_clip((acc[i] + half) >> OUTPUT_SHIFT);
    }
}

void Gf1Mixer::mix_voice(Voice& v, const uint8_t* dram, int32_t* acc, uint32_t frames) const {
    bool playing = !(v.control & GF1_CTRL_HALTED);
    bool ramping = !(v.volume_control & GF1_CTRL_HALTED);
    const int64_t pan_left = pan_left_q15_[v.pan];
    const int64_t pan_right = pan_right_q15_[v.pan];
    const int32_t step = v.frequency >> 1;  // FC bits 15..1 in 1/512 samples
    const uint32_t ramp_period = 1u << (3 * (v.ramp_rate >> 6));

    int64_t gain_left = 0;
    int64_t gain_right = 0;
    const auto take_volume = [&] {
        gain_left = (volume_gain_q24_[v.volume] * pan_left) >> 15;
        gain_right = (volume_gain_q24_[v.volume] * pan_right) >> 15;
    };
    take_volume();
    // One ramp step after a frame's output when its period has run out.
    const auto ramp_frame = [&] {
        if (++v.ramp_clock < ramp_period) return;
        v.ramp_clock = 0;
        ramping = step_ramp(v.volume, v.volume_control, v.ramp_rate, v.ramp_start, v.ramp_end);
        take_volume();
    };

    // Spans of frames that end where the voice crosses its boundary, so that
    // the inner loop only tests for ramp steps.
    uint32_t i = 0;
    while (i < frames && (playing || ramping)) {
        uint32_t n = frames - i;
        if (!playing) {
            for (uint32_t k = 0; k < n && ramping; ++k) ramp_frame();
            return;
        }
        const bool down = v.control & GF1_CTRL_DOWN;
        n = std::min(n, steps_to_boundary(v.position, step, down, v.start, v.end));
        const int32_t delta = down ? -step : step;
        int32_t position = v.position;
        int32_t* out = acc + 2 * i;
        // One frame of the voice into o[0] (left) and o[1] (right). A sample
        // spans +-2^16 and a gain at most 2^24: both fit 32 bits, their
        // product 64.
        const auto mix_frame = [&](int32_t* o, int32_t gl, int32_t gr) {
            const uint32_t address = uint32_t(position) >> FRACTION_BITS;
            const int32_t fraction = position & ((1 << FRACTION_BITS) - 1);
            const int32_t s0 = int8_t(dram[address]);
            const int32_t s1 = int8_t(dram[address + 1]);
            const int32_t sample = s0 * (1 << FRACTION_BITS) + (s1 - s0) * fraction;
            o[0] += int32_t((int64_t(sample) * gl) >> VOICE_SHIFT);
            o[1] += int32_t((int64_t(sample) * gr) >> VOICE_SHIFT);
            position += delta;
        };
        if (ramping && ramp_period == 1) {
            // A ramp stepping every frame (rate byte 00xxxxxx): frame by frame.
            for (uint32_t k = 0; k < n; ++k) {
                mix_frame(out + 2 * k, int32_t(gain_left), int32_t(gain_right));
                if (ramping) ramp_frame();
            }
        } else {
            // Runs of frames at one gain, each ending where a ramp steps, so
            // the inner loop tests nothing.
            for (uint32_t k = 0; k < n;) {
                uint32_t run = n - k;
                if (ramping) run = std::min(run, v.ramp_clock < ramp_period ? ramp_period - v.ramp_clock : 1u);
                const int32_t gl = int32_t(gain_left);
                const int32_t gr = int32_t(gain_right);
                int32_t* o = out + 2 * k;
                for (uint32_t j = 0; j < run; ++j) mix_frame(o + 2 * j, gl, gr);
                k += run;
                if (ramping) {
                    v.ramp_clock = uint16_t(v.ramp_clock + run - 1);
                    ramp_frame();
                }
            }
        }
        const bool crossed = down ? position <= v.start : position >= v.end;
        if (crossed) playing = cross_boundary(position, v.control, v.start, v.end);
        v.position = position & POSITION_MASK;
        i += n;
    }
}

}  // namespace sg::pc
