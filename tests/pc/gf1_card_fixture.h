// A PC with a GF1 card at 240h and a speaker that keeps everything it is
// handed, with the port sequences a driver uses to reach the card.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "pc/gf1.h"
#include "pc/host_hooks.h"
#include "pc/machine.h"

namespace sg::pc::test {

struct CaptureSpeaker : Speaker {
    struct Call {
        std::size_t first_frame;
        std::size_t frame_count;
        uint32_t rate_hz;
        uint64_t time;
    };
    std::vector<int16_t> samples;  // interleaved left/right
    std::vector<Call> calls;

    void play(const int16_t* frames, std::size_t frame_count, uint32_t rate_hz,
              uint64_t first_frame_time) override {
        calls.push_back(Call{samples.size() / 2, frame_count, rate_hz, first_frame_time});
        samples.insert(samples.end(), frames, frames + 2 * frame_count);
    }
    std::size_t frames() const { return samples.size() / 2; }
    int16_t left(std::size_t frame) const { return samples[2 * frame]; }
    int16_t right(std::size_t frame) const { return samples[2 * frame + 1]; }
};

class Gf1Card : public ::testing::Test {
protected:
    static constexpr uint16_t BASE = 0x240;
    static constexpr uint16_t VOICE_SELECT = BASE + 0x102;
    static constexpr uint16_t REGISTER_SELECT = BASE + 0x103;
    static constexpr uint16_t DATA_LOW = BASE + 0x104;
    static constexpr uint16_t DATA_HIGH = BASE + 0x105;
    static constexpr uint16_t DRAM = BASE + 0x107;

    static MachineSettings card_settings() {
        MachineSettings s;
        s.gus_present = true;
        s.gus_base = BASE;
        return s;
    }
    static HostHooks card_hooks(Speaker* speaker) {
        HostHooks h;
        h.speaker = speaker;
        return h;
    }

    CaptureSpeaker speaker;
    Machine m{card_settings(), card_hooks(&speaker)};

    Gf1& card() { return *m.gf1(); }

    void select(int voice) { m.out8(VOICE_SELECT, uint8_t(voice)); }
    // Each write returns the virtual time at which its data reached the card.
    uint64_t write8(uint8_t reg, uint8_t value) {
        m.out8(REGISTER_SELECT, reg);
        const uint64_t t = m.now();
        m.out8(DATA_HIGH, value);
        return t;
    }
    uint64_t write16(uint8_t reg, uint16_t value) {
        m.out8(REGISTER_SELECT, reg);
        const uint64_t t = m.now();
        m.out16(DATA_LOW, value);
        return t;
    }
    uint8_t read8(uint8_t reg) {
        m.out8(REGISTER_SELECT, reg);
        return m.in8(DATA_HIGH);
    }
    uint16_t read16(uint8_t reg) {
        m.out8(REGISTER_SELECT, reg);
        const uint8_t low = m.in8(DATA_LOW);
        return uint16_t(low | (m.in8(DATA_HIGH) << 8));
    }
    void poke(uint32_t address, uint8_t value) {
        write16(0x43, uint16_t(address));
        write8(0x44, uint8_t(address >> 16));
        m.out8(DRAM, value);
    }
    uint8_t peek(uint32_t address) {
        write16(0x43, uint16_t(address));
        write8(0x44, uint8_t(address >> 16));
        return m.in8(DRAM);
    }
    void upload(uint32_t address, std::span<const int8_t> bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) poke(address + uint32_t(i), uint8_t(bytes[i]));
    }
    // An address register pair (02h, 04h or 0Ah) set to a DRAM address and a
    // 9-bit fraction.
    void set_address(uint8_t high_reg, uint32_t address, uint16_t fraction = 0) {
        write16(high_reg, uint16_t(address >> 7));
        write16(uint8_t(high_reg + 1), uint16_t(((address & 0x7F) << 9) | (fraction & 0x1FF)));
    }
    // The pair read back (82h, 84h or 8Ah) as address x 512 + fraction.
    uint32_t read_address(uint8_t high_read_reg) {
        const uint32_t high = read16(high_read_reg);
        const uint32_t low = read16(uint8_t(high_read_reg + 1));
        return ((high & 0x1FFF) << 16) | low;
    }
    // Out of reset with the DAC on, as a driver leaves the card to play.
    void start_card() {
        write8(0x4C, 0x07);
        for (int v = 0; v < Gf1::VOICE_COUNT; ++v) {
            select(v);
            write16(0x09, 0);
            write8(0x00, 0x03);
            write8(0x0D, 0x03);
        }
    }
    // A voice looping over `loop_bytes` bytes of a constant sample at full
    // volume and one source sample per output frame; returns the time of the
    // control write that starts it.
    uint64_t play_constant(int voice, uint32_t address, int8_t value, uint16_t volume12 = 0xFFF,
                           uint8_t pan = 0, uint32_t loop_bytes = 16) {
        std::vector<int8_t> bytes(loop_bytes + 1, value);
        upload(address, bytes);
        select(voice);
        write8(0x0C, pan);
        write16(0x09, uint16_t(volume12 << 4));
        write16(0x01, 1024);
        set_address(0x02, address);
        set_address(0x04, address + loop_bytes);
        set_address(0x0A, address);
        return write8(0x00, 0x08);
    }
    // Moves virtual time on by at least `pit_clocks`.
    void advance(uint64_t pit_clocks) {
        const uint64_t target = m.now() + pit_clocks;
        while (m.now() < target) m.cpu_spend(std::min<uint64_t>(target - m.now(), 20'000) * 84);
    }
    // Hands everything up to now to the speaker.
    void flush() {
        card().render_until(m.now());
        card().drain(&speaker);
    }
    static uint64_t frame_at(uint64_t t, uint32_t rate_hz = 44'100) {
        return t * rate_hz / PIT_INPUT_HZ;
    }
    // The first time at which `frames` frames have been rendered.
    static uint64_t time_of_frame(uint64_t frames, uint32_t rate_hz = 44'100) {
        return (frames * PIT_INPUT_HZ + rate_hz - 1) / rate_hz;
    }
    // What one voice at a 12-bit volume and pan adds for a sample value, in
    // output steps (the card's own rounding).
    static int expected_level(int sample, uint16_t volume12, uint8_t pan, bool right) {
        const int64_t gain = (int64_t(gf1_volume_gain_q24(volume12)) * gf1_pan_gain_q15(pan, right)) >> 15;
        const int64_t sum = (int64_t(sample) * 512 * gain) >> 16;  // the accumulator's step
        return int((sum + (1 << (Gf1Mixer::OUTPUT_SHIFT - 1))) >> Gf1Mixer::OUTPUT_SHIFT);
    }
};

}  // namespace sg::pc::test
