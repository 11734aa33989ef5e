// The Gravis UltraSound's GF1 synthesiser as the PC sees it: its ports and
// registers, 1 MB of on-board DRAM, and 32 voices rendered by its mixer
// (gf1_mixer.h) to interleaved stereo int16.
//
// It renders lazily: a port access that reads or changes what the voices play
// first renders the output up to the current virtual time, so each register
// write takes effect from the output frame that contains the moment of the
// write, never earlier. Output frame k
// of a stretch at one rate covers [t0 + k / rate, t0 + (k + 1) / rate) and is
// rendered once virtual time has passed its end, so after render_until(t) a
// stretch that began at t0 holds exactly floor((t - t0) x rate / 1,193,182)
// frames. The rate follows the active-voice count (register 0Eh); a change
// starts a new stretch at the first frame not yet rendered.
//
// Choices where the documents of the card allow more than one reading (the
// voices' own are in gf1_mixer.h):
// - Output rate: 1,000,000 / (1.619695497 x voices) rounded down (44,100 Hz
//   at 14 voices, 19,293 Hz at 32).
// - The IRQ-enable bits are kept; the card raises no interrupt.
// - While the run bit (register 4Ch bit 0) is 0, every voice is held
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

#include "pc/gf1_mixer.h"
#include "pc/gf1_registers.h"
#include "pc/port_map.h"
#include "pc/zeroed_bytes.h"

namespace sg::pc {

class Machine;
class Speaker;

// Output rate for an active-voice count (clamped to 14..32), rounded down.
uint32_t gf1_output_rate_hz(int voices);

class Gf1 {
public:
    static constexpr uint32_t DRAM_BYTES = 1u << 20;

    Gf1(Machine& machine, uint16_t base);
    ~Gf1();
    Gf1(const Gf1&) = delete;
    Gf1& operator=(const Gf1&) = delete;

    uint16_t base() const { return base_; }
    // The two blocks of GF1_PORT_BLOCK_BYTES at the base and
    // GF1_UPPER_PORT_BLOCK above it. A 16-bit write is taken at once: its
    // low byte to `port` and its high byte to port + 1 (at base+104h a whole
    // 16-bit register, at base+102h voice and register select together).
    uint8_t port_in(uint16_t port);
    void port_out(uint16_t port, uint8_t value);

    // Render the output up to virtual time t (PIT clocks). Earlier times than
    // what has been rendered already are ignored.
    void render_until(uint64_t t);
    // Hand what has been rendered to the speaker, one call per stretch at one
    // rate, or drop it when there is no speaker. A machine without a speaker
    // in its hooks makes no samples at all: its voices run on exactly, and
    // there is nothing to hand over.
    void drain(Speaker* speaker);

    // A driver's DRAM upload taken in one go: for each of `count` bytes from
    // `address` on, what the writes of a byte one by one leave (register 43h
    // selected and given the address's low 16 bits, register 44h selected and
    // given bits 19..16, the byte to the DRAM port): the DRAM, the address
    // register and the register select. The caller charges the writes and
    // takes the bytes this way only while no event falls due among them and
    // no voice reads DRAM (dram_read_by_voices false), so that nothing can
    // tell the difference.
    void take_dram_upload(uint32_t address, const uint8_t* bytes, uint32_t count);
    // Whether a DRAM write now must first render the voices up to its time.
    bool dram_read_by_voices() const { return voices_read_dram(); }

    // The card as it stands, for the host and for tests.
    uint32_t output_rate_hz() const { return rate_hz_; }
    int active_voices() const { return active_voices_; }
    // Frames rendered since power-on; a register write takes effect from the
    // frame of this number at the time of the write.
    uint64_t frames_rendered() const { return frames_rendered_; }
    uint8_t dram_byte(uint32_t address) const { return dram_[address & (DRAM_BYTES - 1)]; }

private:
    using Voice = Gf1Mixer::Voice;
    // Where one stretch of pending output begins.
    struct Run {
        std::size_t first_frame;
        uint32_t rate_hz;
        uint64_t time;
    };

    bool reaches_voices(uint16_t port) const;
    bool voices_read_dram() const;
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

    Machine& machine_;
    uint16_t base_;

    ZeroedBytes dram_;  // DRAM_BYTES + 1: the last byte mirrors byte 0
    uint32_t dram_address_ = 0;  // 43h (bits 15..0) and 44h (bits 19..16)
    std::array<Voice, GF1_VOICE_COUNT> voices_{};
    uint8_t voice_select_ = 0;
    uint8_t register_select_ = 0;
    uint8_t mix_control_ = 0;
    uint8_t reset_register_ = 0;  // 4Ch: the card powers up held in reset
    // Set once voices_read_dram has found no voice playing; only a write to
    // a voice control, the reset or the voice count can start one again (the
    // mixer only stops voices), and those clear it. A sample upload writes
    // DRAM byte by byte, each write asking.
    mutable bool dram_unread_ = false;
    uint8_t active_voices_register_ = gf1_active_voices_value(GF1_MIN_ACTIVE_VOICES);
    int active_voices_ = GF1_MIN_ACTIVE_VOICES;

    // Output bookkeeping: the current stretch began at segment_start_time_
    // and has segment_frames_ frames rendered.
    uint32_t rate_hz_;
    uint64_t segment_start_time_ = 0;
    uint64_t segment_frames_ = 0;
    uint64_t frames_rendered_ = 0;
    std::vector<int16_t> pending_;  // interleaved left/right, not yet drained
    std::size_t pending_samples_ = 0;  // of pending_, the rest is room
    std::vector<Run> runs_;
    bool run_open_ = false;
    bool output_;  // a speaker takes the samples: without one none are made
    Gf1Mixer mixer_;
};

}  // namespace sg::pc
