// The GF1 card's ports, DRAM, reset, output rate and timing of the output.
#include <gtest/gtest.h>

#include "pc/gf1_registers.h"
#include "support/quiet_machine.h"

#include "pc/gf1_card_fixture.h"

namespace sg::pc::test {
namespace {

using Gf1Ports = Gf1Card;

TEST_F(Gf1Ports, DramBytesThroughRegisters43And44) {
    // Addresses that differ only in bits 19..16, or only in bits 15..0.
    const uint32_t addresses[] = {0x00000, 0x00001, 0x0FFFF, 0x10000, 0x1FFFF,
                                  0x7ABCD, 0x8ABCD, 0xF0000, 0xFFFFF};
    uint8_t value = 0x11;
    for (uint32_t a : addresses) poke(a, value++);
    value = 0x11;
    for (uint32_t a : addresses) {
        EXPECT_EQ(peek(a), value) << std::hex << a;
        EXPECT_EQ(card().dram_byte(a), value) << std::hex << a;
        ++value;
    }
}

TEST_F(Gf1Ports, Register44UsesOnlyItsLowNibble) {
    poke(0x30000, 0x5A);
    write16(GF1_REG_DRAM_LOW, 0x0000);
    write8(GF1_REG_DRAM_HIGH, 0xF3);  // bits 7..4 are not address bits
    EXPECT_EQ(m.in8(DRAM), 0x5A);
    EXPECT_EQ(card().dram_byte(0xF0000), 0x00);
}

TEST_F(Gf1Ports, DramReadDoesNotMoveTheAddress) {
    poke(0x12345, 0x77);
    poke(0x12346, 0x88);
    write16(GF1_REG_DRAM_LOW, 0x2345);
    write8(GF1_REG_DRAM_HIGH, 0x01);
    EXPECT_EQ(m.in8(DRAM), 0x77);
    EXPECT_EQ(m.in8(DRAM), 0x77);
}

// The probe of a driver: reset, run, two bytes 64 KB apart, read the first back.
TEST_F(Gf1Ports, ProbeFindsTheCardAtItsBase) {
    write8(GF1_REG_RESET, 0);
    write8(GF1_REG_RESET, GF1_RESET_RUN);
    poke(0x00000, 0xAA);
    poke(0x10000, 0x55);
    EXPECT_EQ(peek(0x00000), 0xAA);
    EXPECT_EQ(peek(0x10000), 0x55);
    write8(GF1_REG_RESET, 0);
    EXPECT_EQ(read8(GF1_REG_RESET), 0x00);
}

TEST(Gf1Absent, NothingAnswersAtTheBase) {
    MachineSettings s = test_support::quiet_machine();
    Machine m(s);
    EXPECT_EQ(m.gf1(), nullptr);
    EXPECT_EQ(m.in8(0x240 + GF1_PORT_DRAM_IO), 0xFF);
    EXPECT_EQ(m.in8(0x240 + GF1_PORT_DATA_HIGH), 0xFF);
}

TEST_F(Gf1Ports, StatusAndSelectPorts) {
    EXPECT_EQ(m.in8(BASE + GF1_PORT_IRQ_STATUS), 0x00);
    select(0x3D);  // five bits of voice number
    EXPECT_EQ(m.in8(VOICE_SELECT), 0x1D);
    m.out8(REGISTER_SELECT, gf1_read_number(GF1_REG_PAN_POSITION));
    EXPECT_EQ(m.in8(REGISTER_SELECT), 0x8C);
    // A 16-bit write to the voice select port sets voice and register at once.
    m.out16(VOICE_SELECT, 0x8903);
    EXPECT_EQ(m.in8(VOICE_SELECT), 0x03);
    EXPECT_EQ(m.in8(REGISTER_SELECT), 0x89);
}

struct RegisterCase {
    uint8_t reg;
    bool wide;
    uint16_t value;
    uint16_t read_back;  // through reg | 80h (8-bit registers in the high byte)
};

TEST_F(Gf1Ports, VoiceRegistersReadBackThroughTheirReadForms) {
    const RegisterCase cases[] = {
        {GF1_REG_VOICE_CONTROL, false, 0x08, 0x0800}, {GF1_REG_FREQUENCY_CONTROL, true, 0x1234, 0x1234},
        {GF1_REG_START_HIGH, true, 0xE123, 0x0123},  // high address registers keep 13 bits
        {GF1_REG_START_LOW, true, 0xABCD, 0xABCD},  {GF1_REG_END_HIGH, true, 0x1FFF, 0x1FFF},
        {GF1_REG_END_LOW, true, 0xFE00, 0xFE00},  {GF1_REG_RAMP_RATE, false, 0x14, 0x1400},
        {GF1_REG_RAMP_START, false, 0x0A, 0x0A00},   {GF1_REG_RAMP_END, false, 0xF7, 0xF700},
        {GF1_REG_CURRENT_VOLUME, true, 0xF70F, 0xF700},  // volume keeps bits 15..4
        {GF1_REG_CURRENT_HIGH, true, 0x0456, 0x0456},  {GF1_REG_CURRENT_LOW, true, 0x81FF, 0x81FF},
        {GF1_REG_PAN_POSITION, false, 0x1F, 0x0F00},   // pan keeps 4 bits
        {GF1_REG_VOLUME_CONTROL, false, 0x03, 0x0300},
    };
    start_card();
    select(5);
    for (const RegisterCase& c : cases) {
        if (c.wide) {
            write16(c.reg, c.value);
        } else {
            write8(c.reg, uint8_t(c.value));
        }
        EXPECT_EQ(read16(gf1_read_number(c.reg)), c.read_back) << std::hex << int(c.reg);
    }
    // Registers belong to the selected voice.
    select(6);
    EXPECT_EQ(read16(gf1_read_number(GF1_REG_FREQUENCY_CONTROL)), 0x0000);
    EXPECT_EQ(read8(gf1_read_number(GF1_REG_PAN_POSITION)), 7);  // the power-on pan
}

TEST_F(Gf1Ports, SixteenBitRegistersTakeEachByteAtOnce) {
    start_card();
    select(2);
    write16(GF1_REG_FREQUENCY_CONTROL, 0x1234);
    write8(GF1_REG_FREQUENCY_CONTROL, 0xAB);  // data high alone
    EXPECT_EQ(read16(gf1_read_number(GF1_REG_FREQUENCY_CONTROL)), 0xAB34);
    m.out8(REGISTER_SELECT, GF1_REG_FREQUENCY_CONTROL);
    m.out8(DATA_LOW, 0xCD);  // data low alone
    EXPECT_EQ(read16(gf1_read_number(GF1_REG_FREQUENCY_CONTROL)), 0xABCD);
}

TEST_F(Gf1Ports, AddressPairsHoldTwentyBitsAndAFraction) {
    start_card();
    select(9);
    set_address(GF1_REG_CURRENT_HIGH, 0xFEDCB, 0x1A5);
    EXPECT_EQ(read_address(gf1_read_number(GF1_REG_CURRENT_HIGH)), (0xFEDCBu << 9) | 0x1A5u);
    set_address(GF1_REG_START_HIGH, 0x00080);
    EXPECT_EQ(read16(gf1_read_number(GF1_REG_START_HIGH)), 0x0001);
    EXPECT_EQ(read16(gf1_read_number(GF1_REG_START_LOW)), 0x0000);
}

struct RateCase {
    uint8_t active_register;
    int voices;
    uint32_t rate_hz;
};

TEST_F(Gf1Ports, OutputRateFollowsTheActiveVoiceCount) {
    const RateCase cases[] = {
        {0xCD, 14, 44'100}, {0xC0, 14, 44'100},  // fewer than 14 count as 14
        {0xCF, 16, 38'587}, {0xD3, 20, 30'870}, {0xD7, 24, 25'725},
        {0xDB, 28, 22'050}, {0xDF, 32, 19'293}, {0xFF, 32, 19'293},
    };
    for (const RateCase& c : cases) {
        write8(GF1_REG_ACTIVE_VOICES, c.active_register);
        EXPECT_EQ(card().active_voices(), c.voices) << std::hex << int(c.active_register);
        EXPECT_EQ(card().output_rate_hz(), c.rate_hz) << std::hex << int(c.active_register);
        EXPECT_EQ(read8(gf1_read_number(GF1_REG_ACTIVE_VOICES)), c.active_register);
        EXPECT_EQ(gf1_output_rate_hz(c.voices), c.rate_hz);
    }
}

TEST_F(Gf1Ports, SpeakerGetsTheRateOfTheVoiceCount) {
    for (const auto& [reg, rate] : {std::pair<uint8_t, uint32_t>{0xCD, 44'100}, {0xDF, 19'293}}) {
        write8(GF1_REG_ACTIVE_VOICES, reg);
        flush();
        speaker = CaptureSpeaker{};
        const uint64_t t0 = m.now();
        advance(PIT_INPUT_HZ);
        flush();
        ASSERT_FALSE(speaker.calls.empty());
        for (const auto& call : speaker.calls) EXPECT_EQ(call.rate_hz, rate);
        const double seconds = double(m.now() - t0) / double(PIT_INPUT_HZ);
        EXPECT_NEAR(double(speaker.frames()), seconds * rate, 1.0);
    }
}

TEST_F(Gf1Ports, FrameCountIsExactOverTenVirtualSeconds) {
    // Uneven steps so that frame boundaries fall everywhere within a step.
    uint64_t step = 1;
    while (m.now() < 10 * PIT_INPUT_HZ) {
        m.cpu_spend(step * 84);
        step = step * 7 % 9973 + 1;
    }
    flush();
    EXPECT_EQ(speaker.frames(), m.now() * 44'100 / PIT_INPUT_HZ);
    // Each stretch the speaker gets starts at the time of its first frame,
    // and the stretches follow one another without a gap.
    std::size_t next = 0;
    for (const auto& call : speaker.calls) {
        EXPECT_EQ(call.first_frame, next);
        EXPECT_EQ(call.time, time_of_frame(call.first_frame));
        next += call.frame_count;
    }
}

TEST_F(Gf1Ports, RateChangeStartsANewStretchAtTheNextFrame) {
    advance(PIT_INPUT_HZ / 10);
    const uint64_t t_change = write8(GF1_REG_ACTIVE_VOICES, 0xDF);
    const uint64_t frames_before = frame_at(t_change);
    const uint64_t stretch_start = time_of_frame(frames_before);
    EXPECT_LE(stretch_start, t_change);
    advance(PIT_INPUT_HZ / 10);
    flush();
    const uint64_t frames_after = (m.now() - stretch_start) * 19'293 / PIT_INPUT_HZ;
    EXPECT_EQ(speaker.frames(), frames_before + frames_after);
    bool found = false;
    for (const auto& call : speaker.calls) {
        if (call.rate_hz != 19'293) continue;
        if (!found) {
            EXPECT_EQ(call.first_frame, frames_before);
            EXPECT_EQ(call.time, stretch_start);
        }
        found = true;
    }
    EXPECT_TRUE(found);
}

TEST_F(Gf1Ports, RenderingBehindWhatIsRenderedAddsNothing) {
    advance(PIT_INPUT_HZ / 20);
    flush();
    const std::size_t frames = speaker.frames();
    card().render_until(m.now() / 2);
    card().drain(&speaker);
    EXPECT_EQ(speaker.frames(), frames);
}

TEST_F(Gf1Ports, DrainWithoutSpeakerDiscards) {
    advance(PIT_INPUT_HZ / 100);
    card().render_until(m.now());
    card().drain(nullptr);
    speaker = CaptureSpeaker{};
    const uint64_t t0 = m.now();
    card().drain(&speaker);
    EXPECT_EQ(speaker.frames(), 0u);
    advance(PIT_INPUT_HZ / 100);
    flush();
    EXPECT_EQ(speaker.frames(), frame_at(m.now()) - frame_at(t0));
}

TEST_F(Gf1Ports, WriteTakesEffectFromTheFrameThatContainsIt) {
    start_card();
    play_constant(1, 0x1000, 100);
    advance(PIT_INPUT_HZ / 50);
    select(1);
    const uint64_t t = write16(GF1_REG_CURRENT_VOLUME, 0x0000);
    advance(PIT_INPUT_HZ / 50);
    flush();
    const uint64_t k = frame_at(t);
    ASSERT_GT(speaker.frames(), k + 10);
    EXPECT_EQ(speaker.left(k - 1), expected_level(100, 0xFFF, 0, false));
    EXPECT_GT(speaker.left(k - 1), 0);
    for (uint64_t f = k; f < k + 10; ++f) EXPECT_EQ(speaker.left(f), 0) << f - k;
}

// A sample upload finds every voice halted and stops asking; a voice
// started afterwards must again see DRAM as it was at each frame.
TEST_F(Gf1Ports, DramWriteUnderAPlayingVoiceTakesEffectFromItsFrame) {
    start_card();
    play_constant(1, 0x1000, 100);
    advance(PIT_INPUT_HZ / 50);
    const uint64_t t = m.now();
    for (uint32_t a = 0x1000; a <= 0x1010; ++a) poke(a, 0);
    const uint64_t done = m.now();
    advance(PIT_INPUT_HZ / 50);
    flush();
    const uint64_t k = frame_at(t);
    ASSERT_GT(speaker.frames(), frame_at(done) + 30);
    for (uint64_t f = k - 10; f < k; ++f) EXPECT_EQ(speaker.left(f), expected_level(100, 0xFFF, 0, false)) << k - f;
    for (uint64_t f = frame_at(done) + 1; f < frame_at(done) + 30; ++f) EXPECT_EQ(speaker.left(f), 0) << f;
}

TEST_F(Gf1Ports, ResetSilencesAndStopsEveryVoice) {
    start_card();
    for (int v = 0; v < 3; ++v) play_constant(v, 0x2000 + 0x100 * uint32_t(v), 60, 0xF00, uint8_t(v * 7));
    advance(PIT_INPUT_HZ / 50);
    const uint64_t t = write8(GF1_REG_RESET, 0);
    advance(PIT_INPUT_HZ / 50);
    write8(GF1_REG_RESET, GF1_RESET_RUN | GF1_RESET_DAC_ENABLE | GF1_RESET_IRQ_ENABLE);
    advance(PIT_INPUT_HZ / 50);
    flush();
    const uint64_t k = frame_at(t);
    EXPECT_NE(speaker.left(k - 1), 0);
    for (std::size_t f = k; f < speaker.frames(); ++f) {
        ASSERT_EQ(speaker.left(f), 0) << f;
        ASSERT_EQ(speaker.right(f), 0) << f;
    }
    for (int v = 0; v < GF1_VOICE_COUNT; ++v) {
        select(v);
        EXPECT_EQ(read8(gf1_read_number(GF1_REG_VOICE_CONTROL)) & GF1_CTRL_HALTED, GF1_CTRL_HALTED) << v;
        EXPECT_EQ(read16(gf1_read_number(GF1_REG_CURRENT_VOLUME)), 0x0000) << v;
        EXPECT_EQ(read8(gf1_read_number(GF1_REG_VOLUME_CONTROL)) & GF1_CTRL_HALTED, GF1_CTRL_HALTED) << v;
    }
}

TEST_F(Gf1Ports, VoiceWritesAreIgnoredWhileHeldInReset) {
    start_card();
    select(4);
    write16(GF1_REG_FREQUENCY_CONTROL, 0x0400);
    write8(GF1_REG_RESET, 0);
    write16(GF1_REG_FREQUENCY_CONTROL, 0x0800);
    write8(GF1_REG_VOICE_CONTROL, GF1_CTRL_LOOP);
    EXPECT_EQ(read16(gf1_read_number(GF1_REG_FREQUENCY_CONTROL)), 0x0400);
    EXPECT_EQ(read8(gf1_read_number(GF1_REG_VOICE_CONTROL)) & GF1_CTRL_HALTED, GF1_CTRL_HALTED);
}

TEST_F(Gf1Ports, OutputIsSilentWithLineOutOffOrTheDacDisabled) {
    start_card();
    play_constant(1, 0x1000, 100);
    struct Case {
        uint8_t reset;
        uint8_t mix;
        bool audible;
    };
    for (const Case c : {Case{0x07, 0x01, true}, Case{0x07, 0x03, false}, Case{0x01, 0x01, false},
                         Case{0x03, 0x00, true}}) {
        write8(GF1_REG_RESET, c.reset);
        m.out8(BASE + GF1_PORT_MIX_CONTROL, c.mix);
        flush();
        speaker = CaptureSpeaker{};
        advance(PIT_INPUT_HZ / 100);
        flush();
        ASSERT_GT(speaker.frames(), 100u);
        EXPECT_EQ(speaker.left(100) != 0, c.audible) << int(c.reset) << " " << int(c.mix);
    }
    // Muted, the voice ran on.
    select(1);
    EXPECT_EQ(read8(gf1_read_number(GF1_REG_VOICE_CONTROL)) & GF1_CTRL_HALTED, 0);
}

}  // namespace
}  // namespace sg::pc::test
