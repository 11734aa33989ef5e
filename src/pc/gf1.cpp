#include "pc/gf1.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pc/host_hooks.h"
#include "pc/machine.h"

namespace sg::pc {

namespace {

// Port offsets from the base.
constexpr uint16_t PORT_MIX_CONTROL = 0x000;
constexpr uint16_t PORT_IRQ_STATUS = 0x006;
constexpr uint16_t PORT_VOICE_SELECT = 0x102;
constexpr uint16_t PORT_REGISTER_SELECT = 0x103;
constexpr uint16_t PORT_DATA_LOW = 0x104;
constexpr uint16_t PORT_DATA_HIGH = 0x105;
constexpr uint16_t PORT_DRAM = 0x107;

// Registers (write numbers; reads of voice registers add 80h).
constexpr uint8_t REG_VOICE_CONTROL = 0x00;
constexpr uint8_t REG_FREQUENCY = 0x01;
constexpr uint8_t REG_START_HIGH = 0x02;
constexpr uint8_t REG_START_LOW = 0x03;
constexpr uint8_t REG_END_HIGH = 0x04;
constexpr uint8_t REG_END_LOW = 0x05;
constexpr uint8_t REG_RAMP_RATE = 0x06;
constexpr uint8_t REG_RAMP_START = 0x07;
constexpr uint8_t REG_RAMP_END = 0x08;
constexpr uint8_t REG_VOLUME = 0x09;
constexpr uint8_t REG_POSITION_HIGH = 0x0A;
constexpr uint8_t REG_POSITION_LOW = 0x0B;
constexpr uint8_t REG_PAN = 0x0C;
constexpr uint8_t REG_VOLUME_CONTROL = 0x0D;
constexpr uint8_t REG_ACTIVE_VOICES = 0x0E;
constexpr uint8_t REG_IRQ_SOURCE = 0x0F;
constexpr uint8_t REG_READ = 0x80;
constexpr uint8_t REG_DRAM_LOW = 0x43;
constexpr uint8_t REG_DRAM_HIGH = 0x44;
constexpr uint8_t REG_RESET = 0x4C;

// Voice control (00h) and volume control (0Dh) share their low bits.
constexpr uint8_t CTRL_STOPPED = 0x01;  // set by the card at the end
constexpr uint8_t CTRL_STOP = 0x02;
constexpr uint8_t CTRL_LOOP = 0x08;
constexpr uint8_t CTRL_BIDIRECTIONAL = 0x10;
constexpr uint8_t CTRL_DOWN = 0x40;
constexpr uint8_t CTRL_HALTED = CTRL_STOPPED | CTRL_STOP;

constexpr uint8_t RESET_RUN = 0x01;
constexpr uint8_t RESET_DAC = 0x02;
constexpr uint8_t MIX_LINE_OUT_OFF = 0x02;

constexpr int FRACTION_BITS = 9;
constexpr int32_t POSITION_MASK = (1 << 29) - 1;  // 20 address bits, 9 fraction bits

// A sample interpolated to 9 fractional bits spans +-2^16; times a gain of
// 2^24 (1.0, pan included) that is 2^40. Each voice adds it to the int32
// accumulator shifted by VOICE_SHIFT (2^24 at most, so 32 voices fit), and
// the sum is shifted by OUTPUT_SHIFT: one full-scale voice at gain 1 gives
// 2^13 = 1/4 of int16 full scale, so a song's usual dozen voices at their
// usual levels peak around -7 dBFS and only a pile-up reaches the soft knee.
constexpr int VOICE_SHIFT = 16;
constexpr int32_t SOFT_KNEE = 24576;  // 3/4 of full scale
constexpr int32_t FULL_SCALE = 32767;

constexpr uint32_t CHUNK_FRAMES = 256;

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

bool is_voice_register16(uint8_t reg) {
    return reg == REG_FREQUENCY || (reg >= REG_START_HIGH && reg <= REG_END_LOW) ||
           reg == REG_VOLUME || reg == REG_POSITION_HIGH || reg == REG_POSITION_LOW;
}

bool is_register16(uint8_t reg) {
    if (reg < 0x10) return is_voice_register16(reg);
    if (reg >= REG_READ && reg < REG_READ + 0x10) return is_voice_register16(reg & 0x0F);
    return reg == REG_DRAM_LOW;
}

int32_t with_high(int32_t address, uint16_t value) {
    return (address & 0xFFFF) | (int32_t(value & 0x1FFF) << 16);
}
int32_t with_low(int32_t address, uint16_t value) { return (address & ~0xFFFF) | value; }

}  // namespace

uint32_t gf1_output_rate_hz(int voices) {
    voices = std::clamp(voices, Gf1::MIN_ACTIVE_VOICES, Gf1::VOICE_COUNT);
    return uint32_t(1'000'000.0 / (1.619695497 * voices));
}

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

Gf1::Gf1(Machine& machine, uint16_t base)
    : machine_(machine),
      base_(base),
      dram_(DRAM_BYTES + 1, 0),
      rate_hz_(gf1_output_rate_hz(MIN_ACTIVE_VOICES)),
      accumulator_(2 * CHUNK_FRAMES, 0) {
    for (uint16_t v = 0; v < volume_gain_q24_.size(); ++v) volume_gain_q24_[v] = gf1_volume_gain_q24(v);
    for (uint8_t p = 0; p < 16; ++p) {
        pan_left_q15_[p] = gf1_pan_gain_q15(p, false);
        pan_right_q15_[p] = gf1_pan_gain_q15(p, true);
    }
}

Gf1::~Gf1() = default;

// ---- ports ------------------------------------------------------------------

uint8_t Gf1::port_in(uint16_t port) {
    render_until(machine_.now());
    switch (uint16_t(port - base_)) {
    case PORT_IRQ_STATUS: return 0x00;
    case PORT_VOICE_SELECT: return voice_select_;
    case PORT_REGISTER_SELECT: return register_select_;
    case PORT_DATA_LOW: return uint8_t(read_register(register_select_));
    case PORT_DATA_HIGH: return uint8_t(read_register(register_select_) >> 8);
    case PORT_DRAM: return dram_[dram_address_];
    default: return 0xFF;
    }
}

void Gf1::port_out(uint16_t port, uint8_t value) {
    render_until(machine_.now());
    switch (uint16_t(port - base_)) {
    case PORT_MIX_CONTROL: mix_control_ = value; break;
    case PORT_VOICE_SELECT: voice_select_ = value & 31; break;
    case PORT_REGISTER_SELECT: register_select_ = value; break;
    case PORT_DATA_LOW: write_data_byte(false, value); break;
    case PORT_DATA_HIGH: write_data_byte(true, value); break;
    case PORT_DRAM: write_dram(value); break;
    default: break;
    }
}

void Gf1::port_out16(uint16_t port, uint16_t value) {
    port_out(port, uint8_t(value));
    port_out(uint16_t(port + 1), uint8_t(value >> 8));
}

void Gf1::write_data_byte(bool high, uint8_t value) {
    const uint8_t reg = register_select_;
    if (is_register16(reg)) {
        const uint16_t old = register16_value(reg);
        write_register16(reg, high ? uint16_t((old & 0x00FF) | (value << 8))
                                   : uint16_t((old & 0xFF00) | value));
    } else if (high) {
        write_register8(reg, value);
    }
}

void Gf1::write_dram(uint8_t value) {
    dram_[dram_address_] = value;
    if (dram_address_ == 0) dram_[DRAM_BYTES] = value;  // interpolation past the top wraps
}

// ---- registers --------------------------------------------------------------

uint16_t Gf1::register16_value(uint8_t reg) const {
    if (reg == REG_DRAM_LOW) return uint16_t(dram_address_);
    return read_register(uint8_t(REG_READ | (reg & 0x0F)));
}

uint16_t Gf1::read_register(uint8_t reg) const {
    const Voice& v = voices_[voice_select_];
    switch (reg) {
    case REG_READ | REG_VOICE_CONTROL: return uint16_t(v.control << 8);
    case REG_READ | REG_FREQUENCY: return v.frequency;
    case REG_READ | REG_START_HIGH: return uint16_t(v.start >> 16);
    case REG_READ | REG_START_LOW: return uint16_t(v.start);
    case REG_READ | REG_END_HIGH: return uint16_t(v.end >> 16);
    case REG_READ | REG_END_LOW: return uint16_t(v.end);
    case REG_READ | REG_RAMP_RATE: return uint16_t(v.ramp_rate << 8);
    case REG_READ | REG_RAMP_START: return uint16_t(v.ramp_start << 8);
    case REG_READ | REG_RAMP_END: return uint16_t(v.ramp_end << 8);
    case REG_READ | REG_VOLUME: return uint16_t(v.volume << 4);
    case REG_READ | REG_POSITION_HIGH: return uint16_t(v.position >> 16);
    case REG_READ | REG_POSITION_LOW: return uint16_t(v.position);
    case REG_READ | REG_PAN: return uint16_t(v.pan << 8);
    case REG_READ | REG_VOLUME_CONTROL: return uint16_t(v.volume_control << 8);
    case REG_READ | REG_ACTIVE_VOICES: return uint16_t(active_voices_register_ << 8);
    // Bits 7 and 6 are the voice and ramp interrupt requests, active low:
    // none is ever pending.
    case REG_READ | REG_IRQ_SOURCE: return 0xC000;
    case REG_DRAM_LOW: return uint16_t(dram_address_);
    case REG_DRAM_HIGH: return uint16_t((dram_address_ >> 16) << 8);
    case REG_RESET: return uint16_t(reset_register_ << 8);
    default: return 0;
    }
}

void Gf1::write_register16(uint8_t reg, uint16_t value) {
    if (reg == REG_DRAM_LOW) {
        dram_address_ = (dram_address_ & 0xF0000) | value;
        return;
    }
    if (!(reset_register_ & RESET_RUN)) return;
    Voice& v = voices_[voice_select_];
    switch (reg) {
    case REG_FREQUENCY: v.frequency = value; break;
    case REG_START_HIGH: v.start = with_high(v.start, value); break;
    case REG_START_LOW: v.start = with_low(v.start, value); break;
    case REG_END_HIGH: v.end = with_high(v.end, value); break;
    case REG_END_LOW: v.end = with_low(v.end, value); break;
    case REG_VOLUME: v.volume = uint16_t(value >> 4); break;
    case REG_POSITION_HIGH: v.position = with_high(v.position, value); break;
    case REG_POSITION_LOW: v.position = with_low(v.position, value); break;
    default: break;
    }
}

void Gf1::write_register8(uint8_t reg, uint8_t value) {
    switch (reg) {
    case REG_DRAM_HIGH: dram_address_ = (dram_address_ & 0xFFFF) | (uint32_t(value & 0x0F) << 16); return;
    case REG_RESET:
        reset_register_ = value;
        if (!(value & RESET_RUN)) reset_voices();
        return;
    case REG_ACTIVE_VOICES: set_active_voices(value); return;
    default: break;
    }
    if (!(reset_register_ & RESET_RUN)) return;
    Voice& v = voices_[voice_select_];
    switch (reg) {
    case REG_VOICE_CONTROL: v.control = value; break;
    case REG_RAMP_RATE: v.ramp_rate = value; break;
    case REG_RAMP_START: v.ramp_start = value; break;
    case REG_RAMP_END: v.ramp_end = value; break;
    case REG_PAN: v.pan = value & 0x0F; break;
    case REG_VOLUME_CONTROL:
        v.volume_control = value;
        v.ramp_clock = 0;  // a started ramp takes its first step one period later
        break;
    default: break;
    }
}

void Gf1::reset_voices() {
    for (Voice& v : voices_) {
        v.control = CTRL_HALTED;
        v.volume_control = CTRL_HALTED;
        v.volume = 0;
        v.ramp_clock = 0;
    }
}

void Gf1::set_active_voices(uint8_t value) {
    active_voices_register_ = value;
    active_voices_ = std::max((value & 31) + 1, MIN_ACTIVE_VOICES);
    const uint32_t rate = gf1_output_rate_hz(active_voices_);
    if (rate == rate_hz_) return;
    // The new rate starts where the next frame of the old one would have.
    segment_start_time_ = frame_time(segment_frames_);
    segment_frames_ = 0;
    rate_hz_ = rate;
    run_open_ = false;
}

// ---- output -----------------------------------------------------------------

// The first PIT clock at which frame `frame` of the current stretch is under way.
uint64_t Gf1::frame_time(uint64_t frame) const {
    return segment_start_time_ + (frame * PIT_INPUT_HZ + rate_hz_ - 1) / rate_hz_;
}

void Gf1::render_until(uint64_t t) {
    if (t <= segment_start_time_) return;
    const uint64_t target = (t - segment_start_time_) * rate_hz_ / PIT_INPUT_HZ;
    while (segment_frames_ < target) {
        const uint32_t n = uint32_t(std::min<uint64_t>(target - segment_frames_, CHUNK_FRAMES));
        if (!run_open_) {
            runs_.push_back(Run{pending_.size() / 2, rate_hz_, frame_time(segment_frames_)});
            run_open_ = true;
        }
        mix_chunk(n);
        segment_frames_ += n;
        frames_rendered_ += n;
    }
}

void Gf1::drain(Speaker* speaker) {
    if (speaker) {
        const size_t total = pending_.size() / 2;
        for (size_t i = 0; i < runs_.size(); ++i) {
            const size_t first = runs_[i].first_frame;
            const size_t last = i + 1 < runs_.size() ? runs_[i + 1].first_frame : total;
            speaker->play(pending_.data() + 2 * first, last - first, runs_[i].rate_hz, runs_[i].time);
        }
    }
    pending_.clear();
    runs_.clear();
    run_open_ = false;
}

void Gf1::mix_chunk(uint32_t frames) {
    int32_t* acc = accumulator_.data();
    std::fill(acc, acc + 2 * frames, 0);
    if (reset_register_ & RESET_RUN) {
        for (int i = 0; i < active_voices_; ++i) mix_voice(voices_[i], acc, frames);
    }
    const size_t at = pending_.size();
    pending_.resize(at + 2 * size_t(frames));
    int16_t* out = pending_.data() + at;
    const bool audible = (reset_register_ & RESET_DAC) && !(mix_control_ & MIX_LINE_OUT_OFF);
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

namespace {

// A voice that has just stepped past its boundary (at or above the end going
// up, at or below the start going down): loops wrap with the overshoot
// carried, bidirectional loops turn back by it, anything else stops at the
// boundary. False when the voice stops. A loop shorter than one step keeps
// the position inside it; an empty or inverted loop holds it at a bound.
bool cross_boundary(int32_t& position, uint8_t& control, int32_t start, int32_t end) {
    const int32_t length = end - start;
    if (!(control & CTRL_DOWN)) {
        if (!(control & CTRL_LOOP)) {
            position = end;
            control |= CTRL_STOPPED;
            return false;
        }
        const int32_t over = length > 0 ? (position - end) % length : 0;
        if (control & CTRL_BIDIRECTIONAL) {
            position = length > 0 ? end - over : end;
            control |= CTRL_DOWN;
        } else {
            position = start + over;
        }
        return true;
    }
    if (!(control & CTRL_LOOP)) {
        position = start;
        control |= CTRL_STOPPED;
        return false;
    }
    const int32_t over = length > 0 ? (start - position) % length : 0;
    if (control & CTRL_BIDIRECTIONAL) {
        position = start + over;
        control &= uint8_t(~CTRL_DOWN);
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
    if (control & CTRL_DOWN) {
        v -= increment;
        if (v > low) {
            volume = uint16_t(v);
            return true;
        }
        if (control & CTRL_LOOP) {
            if (control & CTRL_BIDIRECTIONAL) {
                volume = uint16_t(low);
                control &= uint8_t(~CTRL_DOWN);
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
        if (control & CTRL_LOOP) {
            if (control & CTRL_BIDIRECTIONAL) {
                volume = uint16_t(high);
                control |= CTRL_DOWN;
            } else {
                volume = uint16_t(low);
            }
            return true;
        }
        volume = uint16_t(high);
    }
    control |= CTRL_STOPPED;
    return false;
}

}  // namespace

void Gf1::mix_voice(Voice& v, int32_t* acc, uint32_t frames) {
    bool playing = !(v.control & CTRL_HALTED);
    bool ramping = !(v.volume_control & CTRL_HALTED);
    const int64_t pan_left = pan_left_q15_[v.pan];
    const int64_t pan_right = pan_right_q15_[v.pan];
    const int32_t step = v.frequency >> 1;  // FC bits 15..1 in 1/512 samples
    const uint32_t ramp_period = 1u << (3 * (v.ramp_rate >> 6));
    const uint8_t* dram = dram_.data();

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
        const bool down = v.control & CTRL_DOWN;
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
