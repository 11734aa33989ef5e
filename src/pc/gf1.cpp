#include "pc/gf1.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "pc/host_hooks.h"
#include "pc/machine.h"

namespace sg::pc {

namespace {

bool is_voice_register16(uint8_t reg) {
    return reg == GF1_REG_FREQUENCY_CONTROL || (reg >= GF1_REG_START_HIGH && reg <= GF1_REG_END_LOW) ||
           reg == GF1_REG_CURRENT_VOLUME || reg == GF1_REG_CURRENT_HIGH || reg == GF1_REG_CURRENT_LOW;
}

bool is_register16(uint8_t reg) {
    if (reg < GF1_VOICE_REGISTER_COUNT) return is_voice_register16(reg);
    if (reg >= GF1_REG_READ && reg < GF1_REG_READ + GF1_VOICE_REGISTER_COUNT)
        return is_voice_register16(uint8_t(reg - GF1_REG_READ));
    return reg == GF1_REG_DRAM_LOW;
}

int32_t with_high(int32_t address, uint16_t value) {
    return (address & 0xFFFF) | (int32_t(value & GF1_LOCATION_HIGH_BITS) << 16);
}
int32_t with_low(int32_t address, uint16_t value) { return (address & ~0xFFFF) | value; }

}  // namespace

uint32_t gf1_output_rate_hz(int voices) {
    voices = std::clamp(voices, GF1_MIN_ACTIVE_VOICES, GF1_VOICE_COUNT);
    return uint32_t(1'000'000.0 / (1.619695497 * voices));
}

Gf1::Gf1(Machine& machine, uint16_t base)
    : machine_(machine),
      base_(base),
      dram_(DRAM_BYTES + 1),
      rate_hz_(gf1_output_rate_hz(GF1_MIN_ACTIVE_VOICES)),
      output_(machine.hooks().speaker != nullptr) {
    for (const uint16_t block : {uint16_t(0), GF1_UPPER_PORT_BLOCK}) {
        const auto first = uint16_t(base + block);
        const auto last = uint16_t(first + GF1_PORT_BLOCK_BYTES - 1);
        machine.map_ports({first, last, PortHandlers::of(*this), &CostTable::isa_port_ns, true});
    }
}

Gf1::~Gf1() = default;

// ---- ports ------------------------------------------------------------------

// Rendering up to the moment of an access is needed only where the access
// reads what the voices change (their registers) or changes what they read
// (their registers, the voice count, reset, the mix control, and DRAM while a
// voice plays from it); the select registers and the DRAM address are the
// bulk of the traffic and need none.
bool Gf1::reaches_voices(uint16_t port) const {
    switch (uint16_t(port - base_)) {
    case GF1_PORT_MIX_CONTROL: return true;
    case GF1_PORT_DATA_LOW:
    case GF1_PORT_DATA_HIGH: return register_select_ < GF1_VOICE_REGISTER_COUNT ||
                                (register_select_ & ~(GF1_VOICE_REGISTER_COUNT - 1)) == GF1_REG_READ ||
                                register_select_ == GF1_REG_RESET;
    case GF1_PORT_DRAM_IO: return voices_read_dram();
    default: return false;
    }
}

bool Gf1::voices_read_dram() const {
    if (dram_unread_ || !(reset_register_ & GF1_RESET_RUN)) return false;
    for (int i = 0; i < active_voices_; ++i)
        if (!(voices_[i].control & GF1_CTRL_HALTED)) return true;
    dram_unread_ = true;
    return false;
}

uint8_t Gf1::port_in(uint16_t port) {
    if (reaches_voices(port)) render_until(machine_.now());
    switch (uint16_t(port - base_)) {
    case GF1_PORT_IRQ_STATUS: return 0x00;
    case GF1_PORT_VOICE_SELECT: return voice_select_;
    case GF1_PORT_REGISTER_SELECT: return register_select_;
    case GF1_PORT_DATA_LOW: return uint8_t(read_register(register_select_));
    case GF1_PORT_DATA_HIGH: return uint8_t(read_register(register_select_) >> 8);
    case GF1_PORT_DRAM_IO: return dram_[dram_address_];
    default: return 0xFF;
    }
}

void Gf1::port_out(uint16_t port, uint8_t value) {
    if (reaches_voices(port)) render_until(machine_.now());
    switch (uint16_t(port - base_)) {
    case GF1_PORT_MIX_CONTROL: mix_control_ = value; break;
    case GF1_PORT_VOICE_SELECT: voice_select_ = value & GF1_VOICE_NUMBER_BITS; break;
    case GF1_PORT_REGISTER_SELECT: register_select_ = value; break;
    case GF1_PORT_DATA_LOW: write_data_byte(false, value); break;
    case GF1_PORT_DATA_HIGH: write_data_byte(true, value); break;
    case GF1_PORT_DRAM_IO: write_dram(value); break;
    default: break;
    }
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

void Gf1::take_dram_upload(uint32_t address, const uint8_t* bytes, uint32_t count) {
    if (count == 0) return;
    // In at most two straight runs: the addresses wrap at the top of DRAM.
    for (uint32_t i = 0; i < count;) {
        const uint32_t at = (address + i) & (DRAM_BYTES - 1);
        const uint32_t n = std::min(count - i, DRAM_BYTES - at);
        std::memcpy(dram_.data() + at, bytes + i, n);
        if (at == 0) dram_[DRAM_BYTES] = bytes[i];  // interpolation past the top wraps
        i += n;
    }
    dram_address_ = (address + count - 1) & (DRAM_BYTES - 1);
    register_select_ = GF1_REG_DRAM_HIGH;
}

// ---- registers --------------------------------------------------------------

uint16_t Gf1::register16_value(uint8_t reg) const {
    if (reg == GF1_REG_DRAM_LOW) return uint16_t(dram_address_);
    return read_register(uint8_t(GF1_REG_READ | reg));
}

uint16_t Gf1::read_register(uint8_t reg) const {
    const Voice& v = voices_[voice_select_];
    switch (reg) {
    case GF1_REG_READ | GF1_REG_VOICE_CONTROL: return uint16_t(v.control << 8);
    case GF1_REG_READ | GF1_REG_FREQUENCY_CONTROL: return v.frequency;
    case GF1_REG_READ | GF1_REG_START_HIGH: return uint16_t(v.start >> 16);
    case GF1_REG_READ | GF1_REG_START_LOW: return uint16_t(v.start);
    case GF1_REG_READ | GF1_REG_END_HIGH: return uint16_t(v.end >> 16);
    case GF1_REG_READ | GF1_REG_END_LOW: return uint16_t(v.end);
    case GF1_REG_READ | GF1_REG_RAMP_RATE: return uint16_t(v.ramp_rate << 8);
    case GF1_REG_READ | GF1_REG_RAMP_START: return uint16_t(v.ramp_start << 8);
    case GF1_REG_READ | GF1_REG_RAMP_END: return uint16_t(v.ramp_end << 8);
    case GF1_REG_READ | GF1_REG_CURRENT_VOLUME: return uint16_t(v.volume << 4);
    case GF1_REG_READ | GF1_REG_CURRENT_HIGH: return uint16_t(v.position >> 16);
    case GF1_REG_READ | GF1_REG_CURRENT_LOW: return uint16_t(v.position);
    case GF1_REG_READ | GF1_REG_PAN_POSITION: return uint16_t(v.pan << 8);
    case GF1_REG_READ | GF1_REG_VOLUME_CONTROL: return uint16_t(v.volume_control << 8);
    case GF1_REG_READ | GF1_REG_ACTIVE_VOICES: return uint16_t(active_voices_register_ << 8);
    // Bits 7 and 6 are the voice and ramp interrupt requests, active low:
    // none is ever pending.
    case GF1_REG_READ | GF1_REG_IRQ_SOURCE: return 0xC000;
    case GF1_REG_DRAM_LOW: return uint16_t(dram_address_);
    case GF1_REG_DRAM_HIGH: return uint16_t((dram_address_ >> 16) << 8);
    case GF1_REG_RESET: return uint16_t(reset_register_ << 8);
    default: return 0;
    }
}

void Gf1::write_register16(uint8_t reg, uint16_t value) {
    if (reg == GF1_REG_DRAM_LOW) {
        dram_address_ = (dram_address_ & (uint32_t(GF1_DRAM_HIGH_BITS) << 16)) | value;
        return;
    }
    if (!(reset_register_ & GF1_RESET_RUN)) return;
    Voice& v = voices_[voice_select_];
    switch (reg) {
    case GF1_REG_FREQUENCY_CONTROL: v.frequency = value; break;
    case GF1_REG_START_HIGH: v.start = with_high(v.start, value); break;
    case GF1_REG_START_LOW: v.start = with_low(v.start, value); break;
    case GF1_REG_END_HIGH: v.end = with_high(v.end, value); break;
    case GF1_REG_END_LOW: v.end = with_low(v.end, value); break;
    case GF1_REG_CURRENT_VOLUME: v.volume = uint16_t(value >> 4); break;
    case GF1_REG_CURRENT_HIGH: v.position = with_high(v.position, value); break;
    case GF1_REG_CURRENT_LOW: v.position = with_low(v.position, value); break;
    default: break;
    }
}

void Gf1::write_register8(uint8_t reg, uint8_t value) {
    switch (reg) {
    case GF1_REG_DRAM_HIGH: dram_address_ = (dram_address_ & 0xFFFF) | (uint32_t(value & GF1_DRAM_HIGH_BITS) << 16); return;
    case GF1_REG_RESET:
        dram_unread_ = false;
        reset_register_ = value;
        if (!(value & GF1_RESET_RUN)) reset_voices();
        return;
    case GF1_REG_ACTIVE_VOICES:
        dram_unread_ = false;
        set_active_voices(value);
        return;
    default: break;
    }
    if (!(reset_register_ & GF1_RESET_RUN)) return;
    Voice& v = voices_[voice_select_];
    switch (reg) {
    case GF1_REG_VOICE_CONTROL:
        v.control = value;
        dram_unread_ = false;
        break;
    case GF1_REG_RAMP_RATE: v.ramp_rate = value; break;
    case GF1_REG_RAMP_START: v.ramp_start = value; break;
    case GF1_REG_RAMP_END: v.ramp_end = value; break;
    case GF1_REG_PAN_POSITION: v.pan = value & 0x0F; break;
    case GF1_REG_VOLUME_CONTROL:
        v.volume_control = value;
        v.ramp_clock = 0;  // a started ramp takes its first step one period later
        break;
    default: break;
    }
}

void Gf1::reset_voices() {
    for (Voice& v : voices_) {
        v.control = GF1_CTRL_HALTED;
        v.volume_control = GF1_CTRL_HALTED;
        v.volume = 0;
        v.ramp_clock = 0;
    }
}

void Gf1::set_active_voices(uint8_t value) {
    active_voices_register_ = value;
    active_voices_ = gf1_active_voices_of(value);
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
        const uint32_t n = uint32_t(std::min<uint64_t>(target - segment_frames_, Gf1Mixer::CHUNK_FRAMES));
        if (!run_open_) {
            runs_.push_back(Run{pending_samples_ / 2, rate_hz_, frame_time(segment_frames_)});
            run_open_ = true;
        }
        mix_chunk(n);
        segment_frames_ += n;
        frames_rendered_ += n;
    }
}

void Gf1::drain(Speaker* speaker) {
    if (speaker) {
        const size_t total = pending_samples_ / 2;
        for (size_t i = 0; i < runs_.size(); ++i) {
            const size_t first = runs_[i].first_frame;
            const size_t last = i + 1 < runs_.size() ? runs_[i + 1].first_frame : total;
            speaker->play(pending_.data() + 2 * first, last - first, runs_[i].rate_hz, runs_[i].time);
        }
    }
    pending_samples_ = 0;
    runs_.clear();
    run_open_ = false;
}

void Gf1::mix_chunk(uint32_t frames) {
    // Held in reset, no voice moves.
    const std::span<Voice> voices(voices_.data(), (reset_register_ & GF1_RESET_RUN) ? std::size_t(active_voices_) : 0);
    if (!output_) {
        mixer_.mix(voices, dram_.data(), frames, nullptr);
        return;
    }
    // The buffer only grows: what the mixer writes needs no clearing first.
    const size_t at = pending_samples_;
    pending_samples_ += 2 * size_t(frames);
    if (pending_.size() < pending_samples_) pending_.resize(std::max(pending_samples_, 2 * pending_.size()));
    int16_t* out = pending_.data() + at;
    if ((reset_register_ & GF1_RESET_DAC_ENABLE) && !(mix_control_ & GF1_MIX_LINE_OUT_OFF)) {
        mixer_.mix(voices, dram_.data(), frames, out);
    } else {
        mixer_.mix(voices, dram_.data(), frames, nullptr);
        std::fill(out, out + 2 * size_t(frames), int16_t(0));
    }
}

}  // namespace sg::pc
