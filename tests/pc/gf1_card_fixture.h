// A PC with a GF1 card at 240h and a speaker that keeps everything it is
// handed, with the port sequences a driver uses to reach the card.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "pc/gf1.h"
#include "pc/gf1_registers.h"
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
    static constexpr uint16_t VOICE_SELECT = BASE + GF1_PORT_VOICE_SELECT;
    static constexpr uint16_t REGISTER_SELECT = BASE + GF1_PORT_REGISTER_SELECT;
    static constexpr uint16_t DATA_LOW = BASE + GF1_PORT_DATA_LOW;
    static constexpr uint16_t DATA_HIGH = BASE + GF1_PORT_DATA_HIGH;
    static constexpr uint16_t DRAM = BASE + GF1_PORT_DRAM_IO;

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
        write16(GF1_REG_DRAM_LOW, uint16_t(address));
        write8(GF1_REG_DRAM_HIGH, uint8_t(address >> 16));
        m.out8(DRAM, value);
    }
    uint8_t peek(uint32_t address) {
        write16(GF1_REG_DRAM_LOW, uint16_t(address));
        write8(GF1_REG_DRAM_HIGH, uint8_t(address >> 16));
        return m.in8(DRAM);
    }
    void upload(uint32_t address, std::span<const int8_t> bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) poke(address + uint32_t(i), uint8_t(bytes[i]));
    }
    // An address register pair (02h, 04h or 0Ah) set to a DRAM address and a
    // 9-bit fraction.
    void set_address(uint8_t high_reg, uint32_t address, uint16_t fraction = 0) {
        write16(high_reg, gf1_location_high(address));
        write16(uint8_t(high_reg + 1), gf1_location_low(address, fraction));
    }
    // The pair read back (82h, 84h or 8Ah) as address x 512 + fraction.
    uint32_t read_address(uint8_t high_read_reg) {
        const uint32_t high = read16(high_read_reg);
        const uint32_t low = read16(uint8_t(high_read_reg + 1));
        return gf1_location(uint16_t(high), uint16_t(low));
    }
    // Out of reset with the DAC on, as a driver leaves the card to play.
    void start_card() {
        write8(GF1_REG_RESET, GF1_RESET_RUN | GF1_RESET_DAC_ENABLE | GF1_RESET_IRQ_ENABLE);
        for (int v = 0; v < GF1_VOICE_COUNT; ++v) {
            select(v);
            write16(GF1_REG_CURRENT_VOLUME, 0);
            write8(GF1_REG_VOICE_CONTROL, GF1_CTRL_HALTED);
            write8(GF1_REG_VOLUME_CONTROL, GF1_CTRL_HALTED);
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
        write8(GF1_REG_PAN_POSITION, pan);
        write16(GF1_REG_CURRENT_VOLUME, uint16_t(volume12 << 4));
        write16(GF1_REG_FREQUENCY_CONTROL, 1024);
        set_address(GF1_REG_START_HIGH, address);
        set_address(GF1_REG_END_HIGH, address + loop_bytes);
        set_address(GF1_REG_CURRENT_HIGH, address);
        return write8(GF1_REG_VOICE_CONTROL, GF1_CTRL_LOOP);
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
