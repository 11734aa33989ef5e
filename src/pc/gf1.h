// The Gravis UltraSound's GF1 synthesiser: 32 voices playing 8-bit signed
// samples from 1 MB of on-board DRAM, with a 12-bit logarithmic volume,
// volume ramps and a 16-step pan, mixed to interleaved stereo int16.
//
// It renders lazily: every port access first renders the output up to the
// current virtual time, so each register write takes effect from the output
// frame that contains the moment of the write, never earlier. Output frame k
// of a stretch at one rate covers [t0 + k / rate, t0 + (k + 1) / rate) and is
// rendered once virtual time has passed its end, so after render_until(t) a
// stretch that began at t0 holds exactly floor((t - t0) x rate / 1,193,182)
// frames. The rate follows the active-voice count (register 0Eh); a change
// starts a new stretch at the first frame not yet rendered.
//
// Choices where the documents of the card allow more than one reading:
// - Output rate: 1,000,000 / (1.619695497 x voices) rounded down (44,100 Hz
//   at 14 voices, 19,293 Hz at 32).
// - End of sample: moving up, the test is position >= end, so a loop plays
//   the addresses [start, end) and its period is exactly end - start; moving
//   down the test is position <= start. A one-shot voice stops with its
//   position at the boundary and its stopped bit set; a stopped voice is
//   silent.
// - Volume: the hardware's piecewise law, gain = (1 + M/256) x 2^(E - 16)
//   for the 12-bit volume EEEE MMMMMMMM (0.998 at FFFh, one octave per 100h);
//   volume 0 is silent.
// - Pan: equal power, theta = (n + 1) x pi/4 with n = (p - 7)/7 below 7 and
//   (p - 7)/8 from 7; left = cos theta, right = sin theta (0.707 each at 7).
// - Mix gain: one voice at gain 1 with a full-scale sample, panned hard to one
//   side, gives 1/8 of full scale on that side; the sum passes a soft knee
//   above 3/4 of full scale that approaches full scale without wrapping, so
//   14 voices at full volume in phase saturate smoothly instead of clipping.
// - The 16-bit data bit (voice control bit 2) is kept but every voice plays
//   8-bit data. The IRQ-enable bits are kept; the card raises no interrupt.
// - While the reset bit (register 4Ch bit 0) is 0, every voice is held
//   stopped at volume 0 and voice register writes are ignored; DRAM stays
//   accessible. The output is silent while the DAC is disabled (4Ch bit 1 = 0)
//   or line out is off (mix control bit 1 = 1); voices run on meanwhile.
// - Register bytes: a write to data low (base+104h) or data high (base+105h)
//   replaces that byte of a 16-bit register at once; 8-bit registers take
//   the data-high byte. Reads answer the same way (8-bit registers in the
//   data-high byte).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sg::pc {

class Machine;
class Speaker;

// Output rate for an active-voice count (clamped to 14..32), rounded down.
uint32_t gf1_output_rate_hz(int voices);
// Gain of a 12-bit volume, 2^24 = 1.0 (exact: (256 + M) << E for v > 0).
uint32_t gf1_volume_gain_q24(uint16_t volume12);
// Equal-power pan gain of one side for pan 0..15, 2^15 = 1.0.
uint32_t gf1_pan_gain_q15(uint8_t pan, bool right);

class Gf1 {
public:
    static constexpr uint32_t DRAM_BYTES = 1u << 20;
    static constexpr int VOICE_COUNT = 32;
    static constexpr int MIN_ACTIVE_VOICES = 14;
    // The mixer's final shift: at 11 one full-scale voice at gain 1 gives a
    // quarter of int16 full scale.
    static constexpr int OUTPUT_SHIFT = 11;

    Gf1(Machine& machine, uint16_t base);
    ~Gf1();
    Gf1(const Gf1&) = delete;
    Gf1& operator=(const Gf1&) = delete;

    uint16_t base() const { return base_; }
    // Ports base+0..base+0Fh and base+100h..base+10Fh.
    bool owns_port(uint16_t port) const {
        const uint16_t rel = uint16_t(port - base_);
        return rel < 0x10 || (rel >= 0x100 && rel < 0x110);
    }
    uint8_t port_in(uint16_t port);
    void port_out(uint16_t port, uint8_t value);
    // A 16-bit write is its low byte to `port` and its high byte to port + 1
    // (at base+104h: a whole 16-bit register; at base+102h: voice and register
    // select together).
    void port_out16(uint16_t port, uint16_t value);

    // Render the output up to virtual time t (PIT clocks). Earlier times than
    // what has been rendered already are ignored.
    void render_until(uint64_t t);
    // Hand what has been rendered to the speaker, one call per stretch at one
    // rate, or drop it when there is no speaker.
    void drain(Speaker* speaker);

    // The card as it stands, for the host and for tests.
    uint32_t output_rate_hz() const { return rate_hz_; }
    int active_voices() const { return active_voices_; }
    // Frames rendered since power-on; a register write takes effect from the
    // frame of this number at the time of the write.
    uint64_t frames_rendered() const { return frames_rendered_; }
    uint8_t dram_byte(uint32_t address) const { return dram_[address & (DRAM_BYTES - 1)]; }

private:
    // One voice's registers. Addresses are address x 512 + 9-bit fraction
    // (29 bits), the form the high/low register pair holds: high bits 12..0
    // are address bits 19..7, low bits 15..9 address bits 6..0, low bits 8..0
    // the fraction.
    struct Voice {
        uint8_t control = 0x03;         // 00h
        uint16_t frequency = 0;         // 01h: FC / 1024 samples per frame
        int32_t start = 0;              // 02h/03h
        int32_t end = 0;                // 04h/05h
        uint8_t ramp_rate = 0;          // 06h: RRMMMMMM
        uint8_t ramp_start = 0;         // 07h: lower bound, EEEEMMMM
        uint8_t ramp_end = 0;           // 08h: upper bound, EEEEMMMM
        uint16_t volume = 0;            // 09h bits 15..4, 12 bits
        int32_t position = 0;           // 0Ah/0Bh
        uint8_t pan = 7;                // 0Ch
        uint8_t volume_control = 0x03;  // 0Dh
        uint16_t ramp_clock = 0;        // frames since the last ramp step
    };
    // Where one stretch of pending output begins.
    struct Run {
        std::size_t first_frame;
        uint32_t rate_hz;
        uint64_t time;
    };

    void write_data_byte(bool high, uint8_t value);
    uint16_t read_register(uint8_t reg) const;
    uint16_t register16_value(uint8_t reg) const;
    void write_register16(uint8_t reg, uint16_t value);
    void write_register8(uint8_t reg, uint8_t value);
    void write_dram(uint8_t value);
    void set_active_voices(uint8_t value);
    void reset_voices();

    uint64_t frame_time(uint64_t frame) const;
    void mix_chunk(uint32_t frames);
    void mix_voice(Voice& v, int32_t* acc, uint32_t frames);

    Machine& machine_;
    uint16_t base_;

    std::vector<uint8_t> dram_;  // DRAM_BYTES + 1: the last byte mirrors byte 0
    uint32_t dram_address_ = 0;  // 43h (bits 15..0) and 44h (bits 19..16)
    std::array<Voice, VOICE_COUNT> voices_{};
    uint8_t voice_select_ = 0;
    uint8_t register_select_ = 0;
    uint8_t mix_control_ = 0;
    uint8_t reset_register_ = 0;  // 4Ch: the card powers up held in reset
    uint8_t active_voices_register_ = 0xCD;
    int active_voices_ = 14;

    // Output bookkeeping: the current stretch began at segment_start_time_
    // and has segment_frames_ frames rendered.
    uint32_t rate_hz_;
    uint64_t segment_start_time_ = 0;
    uint64_t segment_frames_ = 0;
    uint64_t frames_rendered_ = 0;
    std::vector<int16_t> pending_;  // interleaved left/right, not yet drained
    std::vector<Run> runs_;
    bool run_open_ = false;
    std::vector<int32_t> accumulator_;  // one chunk of stereo sums, 2^12 = one output step

    std::array<uint32_t, 4096> volume_gain_q24_{};
    std::array<uint32_t, 16> pan_left_q15_{};
    std::array<uint32_t, 16> pan_right_q15_{};
};

}  // namespace sg::pc
