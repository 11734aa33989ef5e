// The GF1 card's voices: pitch, loops, one-shot ends, volume law, ramps,
// pan and the mix.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "pc/gf1_card_fixture.h"
#include "pc/gf1_mixer.h"
#include "pc/gf1_registers.h"

namespace sg::pc::test {
namespace {

using Gf1Voice = Gf1Card;

constexpr double PI = 3.14159265358979323846;

// Rising zero crossings of one channel from `first` on.
int rising_crossings(const CaptureSpeaker& s, std::size_t first, std::size_t count) {
    int crossings = 0;
    // Each frame is compared with the one before it, so the scan starts one frame late. A sample
    // of exactly 0 counts as positive, so -5, 0, 5 is one crossing and not two.
    for (std::size_t f = first + 1; f < first + count; ++f)
        if (s.left(f - 1) < 0 && s.left(f) >= 0) ++crossings;
    return crossings;
}

struct PitchCase {
    uint8_t active_register;
    uint32_t rate_hz;
    uint16_t frequency_control;
};

TEST_F(Gf1Voice, LoopedSinePlaysAtThePitchOfItsFrequencyControl) {
    // One cycle of a sine in 64 bytes, followed by a copy of its first byte so
    // that the wrap interpolates into the loop start.
    constexpr uint32_t LOOP = 64;
    constexpr uint32_t ADDRESS = 0x40000;
    std::vector<int8_t> sine(LOOP + 1);
    // At i = 64 the sine is back at 0 up to rounding error, and lround gives the same byte as at i
    // = 0. The peak of 100 fits a signed byte.
    for (uint32_t i = 0; i <= LOOP; ++i) sine[i] = int8_t(std::lround(100.0 * std::sin(2 * PI * i / LOOP)));
    start_card();
    upload(ADDRESS, sine);
    const PitchCase cases[] = {
        {gf1_active_voices_value(14), 44'100, 1024},  // one source sample per frame: 689.06 Hz
        {gf1_active_voices_value(14), 44'100, 256},
        {gf1_active_voices_value(14), 44'100, 3001},
        {gf1_active_voices_value(14), 44'100, 6000},
        {gf1_active_voices_value(28), 22'050, 1024},  // the same control plays an octave lower
        {gf1_active_voices_value(32), 19'293, 2048},
    };
    for (const PitchCase& c : cases) {
        write8(GF1_REG_ACTIVE_VOICES, c.active_register);
        select(1);
        // The voice of the previous case is halted while its addresses and pitch change, and
        // started again only once all of them are set.
        write8(GF1_REG_VOICE_CONTROL, GF1_CTRL_HALTED);
        write8(GF1_REG_PAN_POSITION, 0);
        write16(GF1_REG_CURRENT_VOLUME, 0xFFF0);
        write16(GF1_REG_FREQUENCY_CONTROL, c.frequency_control);
        set_address(GF1_REG_START_HIGH, ADDRESS);
        set_address(GF1_REG_END_HIGH, ADDRESS + LOOP);
        set_address(GF1_REG_CURRENT_HIGH, ADDRESS);
        write8(GF1_REG_VOICE_CONTROL, GF1_CTRL_LOOP);
        // The setup took time too, so its frames are dropped and the second that is counted holds
        // only this pitch.
        flush();
        speaker = CaptureSpeaker{};
        advance(PIT_INPUT_HZ);
        flush();
        const std::size_t frames = c.rate_hz;  // one second
        ASSERT_GE(speaker.frames(), frames);
        // Bit 0 of the control is not part of the step.
        const double expected_hz = double(c.rate_hz) * (c.frequency_control >> 1) / 512.0 / LOOP;
        // The second can cut a cycle at either end, which shifts the count by a crossing or so.
        EXPECT_NEAR(rising_crossings(speaker, 0, frames), expected_hz, 2.0) << c.frequency_control;
    }
}

TEST_F(Gf1Voice, LoopWrapCarriesTheOvershoot) {
    constexpr uint32_t START = 0x5000;
    constexpr uint32_t LENGTH = 100;
    start_card();
    select(3);
    write16(GF1_REG_FREQUENCY_CONTROL, 3001);  // 1500/512 samples a frame
    set_address(GF1_REG_START_HIGH, START);
    set_address(GF1_REG_END_HIGH, START + LENGTH);
    set_address(GF1_REG_CURRENT_HIGH, START);
    write8(GF1_REG_VOICE_CONTROL, GF1_CTRL_LOOP);
    // Taken after the voice has started, so the frame counts below are totals since the start and
    // not increments.
    const uint64_t first = card().frames_rendered();
    for (uint64_t frames : {1ull, 17ull, 18ull, 1000ull, 12345ull}) {
        // This moves the card ahead of the machine's clock. The register reads that follow happen
        // at earlier times and so add no frames of their own.
        card().render_until(time_of_frame(first + frames));
        // The loop is 100 * 512 = 51,200 units long. After 35 frames the voice has moved 52,500
        // units and must stand 1,300 past the start; a wrap back to the exact start would lose
        // those. After 1000 frames the remainder is 15,200.
        const uint64_t expected = START * 512 + (frames * 1500) % (LENGTH * 512);
        EXPECT_EQ(read_address(gf1_read_number(GF1_REG_CURRENT_HIGH)), expected) << frames;
        EXPECT_EQ(read8(gf1_read_number(GF1_REG_VOICE_CONTROL)) & GF1_CTRL_STOPPED, 0) << frames;
    }
}

// A read renders up to its own time first, so it sees the voice as it is now.
TEST_F(Gf1Voice, PositionReadSeesTheFramesUpToNow) {
    constexpr uint32_t START = 0x10000;
    start_card();
    select(4);
    write16(GF1_REG_FREQUENCY_CONTROL, 1024);  // one sample a frame
    set_address(GF1_REG_START_HIGH, START);
    // The end is 0x40000 samples away, far beyond what these waits can play, so no wrap disturbs
    // the simple count of one sample a frame.
    set_address(GF1_REG_END_HIGH, START + 0x40000);
    set_address(GF1_REG_CURRENT_HIGH, START);
    const uint64_t t0 = write8(GF1_REG_VOICE_CONTROL, GF1_CTRL_LOOP);
    for (uint64_t wait : {300ull, 1234ull, 5000ull}) {
        advance(wait);
        // Straight to the card, so that all four reads happen at one time.
        const uint64_t t = m.now();
        // The position is split over two registers. If a frame were rendered between reading them,
        // the halves could belong to different positions, for example when the low half rolls
        // over.
        card().port_out(REGISTER_SELECT, gf1_read_number(GF1_REG_CURRENT_HIGH));
        const uint32_t high = card().port_in(DATA_LOW) | (card().port_in(DATA_HIGH) << 8);
        card().port_out(REGISTER_SELECT, gf1_read_number(GF1_REG_CURRENT_LOW));
        const uint32_t low = card().port_in(DATA_LOW) | (card().port_in(DATA_HIGH) << 8);
        const uint32_t position = gf1_location(uint16_t(high), uint16_t(low));
        // The frame that contains the start plays the start address itself, so the voice has moved
        // by the difference of the two frame numbers.
        const uint64_t frames = frame_at(t) - frame_at(t0);
        EXPECT_EQ(position >> 9, START + frames) << wait;
        // Read again later without selecting again.
        advance(wait);
        const uint64_t t2 = m.now();
        // The low register is still selected, yet its value must be fresh: the rendering belongs
        // to the data read and not to the register selection.
        const uint32_t low2 = card().port_in(DATA_LOW) | (card().port_in(DATA_HIGH) << 8);
        // The low register holds the 9 fraction bits below the lowest 7 address bits, so the
        // address can only be compared modulo 128.
        EXPECT_EQ((low2 >> 9) & 0x7F, (START + frame_at(t2) - frame_at(t0)) & 0x7F) << wait;
    }
}

TEST_F(Gf1Voice, OneShotStopsAtItsEndAndSetsBit0) {
    constexpr uint32_t START = 0x8000;
    constexpr uint32_t LENGTH = 100;
    start_card();
    // One byte more than is played, so that interpolation at the last address has the same value
    // on both sides.
    upload(START, std::vector<int8_t>(LENGTH + 1, 64));
    select(2);
    write8(GF1_REG_PAN_POSITION, 0);
    write16(GF1_REG_CURRENT_VOLUME, 0xFFF0);
    write16(GF1_REG_FREQUENCY_CONTROL, 1024);
    // No start address is written, since a voice that moves up without a loop is meant to stop at
    // its end.
    set_address(GF1_REG_END_HIGH, START + LENGTH);
    set_address(GF1_REG_CURRENT_HIGH, START);
    const uint64_t t0 = write8(GF1_REG_VOICE_CONTROL, 0);
    advance(PIT_INPUT_HZ / 100);
    flush();
    // The mask covers every halt bit, but only the stopped bit may be set: the card ended the
    // voice by itself and nobody asked for a halt.
    EXPECT_EQ(read8(gf1_read_number(GF1_REG_VOICE_CONTROL)) & GF1_CTRL_HALTED, GF1_CTRL_STOPPED);
    EXPECT_EQ(read_address(gf1_read_number(GF1_REG_CURRENT_HIGH)), (START + LENGTH) * 512);  // the position stays at the end
    const uint64_t first = frame_at(t0);
    const int level = expected_level(64, 0xFFF, 0, false);
    // Were the expected level 0, the playing frames could not be told from the silent ones.
    ASSERT_GT(level, 0);
    // Addresses START .. START + LENGTH - 1 are played, the end itself is not.
    for (uint64_t f = first; f < first + LENGTH; ++f) ASSERT_EQ(speaker.left(f), level) << f - first;
    for (uint64_t f = first + LENGTH; f < speaker.frames(); ++f) ASSERT_EQ(speaker.left(f), 0) << f - first;
}

TEST_F(Gf1Voice, DownwardOneShotStopsAtItsStart) {
    constexpr uint32_t START = 0x9000;
    constexpr uint32_t LENGTH = 50;
    start_card();
    upload(START, std::vector<int8_t>(LENGTH + 1, -64));
    select(2);
    // Pan 15 puts everything on the right, so this test looks at the right channel where the
    // upward one looks at the left.
    write8(GF1_REG_PAN_POSITION, 15);
    write16(GF1_REG_CURRENT_VOLUME, 0xFFF0);
    write16(GF1_REG_FREQUENCY_CONTROL, 1024);
    set_address(GF1_REG_START_HIGH, START);
    set_address(GF1_REG_CURRENT_HIGH, START + LENGTH);
    const uint64_t t0 = write8(GF1_REG_VOICE_CONTROL, GF1_CTRL_DOWN);
    advance(PIT_INPUT_HZ / 100);
    flush();
    // Stopping adds the stopped bit and leaves the direction bit as it was.
    EXPECT_EQ(read8(gf1_read_number(GF1_REG_VOICE_CONTROL)) & (GF1_CTRL_DOWN | GF1_CTRL_STOPPED), GF1_CTRL_DOWN | GF1_CTRL_STOPPED);
    EXPECT_EQ(read_address(gf1_read_number(GF1_REG_CURRENT_HIGH)), START * 512);
    const uint64_t first = frame_at(t0);
    const int level = expected_level(-64, 0xFFF, 15, true);
    // The frames play START + 50 down to START + 1, which is 50 frames. The start address is the
    // stop and is not heard, just as the end is not heard on the way up.
    for (uint64_t f = first; f < first + LENGTH; ++f) ASSERT_EQ(speaker.right(f), level) << f - first;
    EXPECT_EQ(speaker.right(first + LENGTH), 0);
}

TEST_F(Gf1Voice, InterpolatesTowardsTheNextDramByte) {
    // Bytes 0, 64 and a half-sample step: every second frame sits half way.
    constexpr uint32_t START = 0xA000;
    start_card();
    upload(START, std::vector<int8_t>{0, 64, 64});
    select(1);
    write8(GF1_REG_PAN_POSITION, 0);
    write16(GF1_REG_CURRENT_VOLUME, 0xFFF0);
    // A control of 512 is a step of 256, half of the 512 units of a sample.
    write16(GF1_REG_FREQUENCY_CONTROL, 512);
    set_address(GF1_REG_END_HIGH, START + 2);
    set_address(GF1_REG_CURRENT_HIGH, START);
    const uint64_t t0 = write8(GF1_REG_VOICE_CONTROL, 0);
    advance(PIT_INPUT_HZ / 100);
    flush();
    const uint64_t first = frame_at(t0);
    const int full = expected_level(64, 0xFFF, 0, false);
    // The positions are START + 0, 0.5, 1, 1.5 and 2. They give 0, half, full and full (64 towards
    // 64), and the fifth is the end, where the voice has stopped.
    EXPECT_EQ(speaker.left(first), 0);
    EXPECT_NEAR(speaker.left(first + 1), full / 2.0, 1.0);
    EXPECT_EQ(speaker.left(first + 2), full);
    EXPECT_EQ(speaker.left(first + 3), full);
    EXPECT_EQ(speaker.left(first + 4), 0);
}

TEST_F(Gf1Voice, BidirectionalLoopTurnsAtBothEnds) {
    constexpr uint32_t START = 0xB000;
    constexpr uint32_t LENGTH = 40;
    start_card();
    select(7);
    // The step is 2500 units and the loop 40 * 512 = 20,480 units, so a pass takes a little over 8
    // frames and the 199 frames below contain many turns. The turns rarely fall on a frame, so the
    // overshoot gets exercised as well.
    write16(GF1_REG_FREQUENCY_CONTROL, 5000);
    set_address(GF1_REG_START_HIGH, START);
    set_address(GF1_REG_END_HIGH, START + LENGTH);
    set_address(GF1_REG_CURRENT_HIGH, START);
    write8(GF1_REG_VOICE_CONTROL, GF1_CTRL_LOOP | GF1_CTRL_BIDIRECTIONAL);
    const uint64_t first = card().frames_rendered();
    bool went_down = false, came_up = false;
    uint8_t last = GF1_CTRL_LOOP | GF1_CTRL_BIDIRECTIONAL;
    for (uint64_t frames = 1; frames < 200; ++frames) {
        // One frame at a time, so that no position outside the loop can slip by between two
        // checks.
        card().render_until(time_of_frame(first + frames));
        const uint32_t p = read_address(gf1_read_number(GF1_REG_CURRENT_HIGH));
        ASSERT_GE(p, START * 512) << frames;
        // The end itself is allowed, since a turn can land exactly on it.
        ASSERT_LE(p, (START + LENGTH) * 512) << frames;
        const uint8_t control = read8(gf1_read_number(GF1_REG_VOICE_CONTROL));
        if (control & GF1_CTRL_DOWN) went_down = true;
        // A direction bit that was set and is now clear means the voice turned at the start of the
        // loop. The card changes this bit in the control register itself.
        if ((last & GF1_CTRL_DOWN) && !(control & GF1_CTRL_DOWN)) came_up = true;
        last = control;
    }
    EXPECT_TRUE(went_down);
    EXPECT_TRUE(came_up);
}

// One loop with bounds that leave no room for a normal step. The end may lie below the start.
struct BadLoopCase {
    uint32_t start;
    uint32_t end;
    uint16_t frequency_control;
    uint8_t control;
};

// Loops that are empty, inverted or shorter than one step keep the position
// inside DRAM and between the loop bounds, and never hang the card.
TEST_F(Gf1Voice, DegenerateLoopsStayInBounds) {
    // A control of 0xFFFE is a step of 32,767 units, almost 64 samples, so it crosses a loop of 1
    // or 3 samples many times over in a single frame. The loop at 0xFFFFF sits on the last DRAM
    // address, where any overshoot would leave DRAM.
    const BadLoopCase cases[] = {
        {0x1000, 0x1000, 1024, GF1_CTRL_LOOP},   {0x2000, 0x1000, 1024, GF1_CTRL_LOOP},
        {0x3000, 0x3001, 0xFFFE, GF1_CTRL_LOOP}, {0x4000, 0x4001, 0xFFFE, GF1_CTRL_LOOP | GF1_CTRL_BIDIRECTIONAL},
        {0x5000, 0x4000, 0xFFFE, GF1_CTRL_LOOP | GF1_CTRL_DOWN}, {0xFFFFF, 0xFFFFF, 0xFFFE, GF1_CTRL_LOOP},
        {0x6000, 0x6003, 0xFFFE, GF1_CTRL_LOOP | GF1_CTRL_BIDIRECTIONAL | GF1_CTRL_DOWN},
    };
    start_card();
    for (const BadLoopCase& c : cases) {
        select(1);
        write16(GF1_REG_FREQUENCY_CONTROL, c.frequency_control);
        set_address(GF1_REG_START_HIGH, c.start);
        set_address(GF1_REG_END_HIGH, c.end);
        set_address(GF1_REG_CURRENT_HIGH, c.start);
        write8(GF1_REG_VOICE_CONTROL, c.control);
        advance(PIT_INPUT_HZ / 50);
        const uint32_t p = read_address(gf1_read_number(GF1_REG_CURRENT_HIGH));
        // For an inverted loop the start is the upper bound, hence the minimum and maximum of the
        // two.
        EXPECT_GE(p, std::min(c.start, c.end) * 512) << std::hex << c.start;
        EXPECT_LE(p, std::max(c.start, c.end) * 512) << std::hex << c.start;
        write8(GF1_REG_VOICE_CONTROL, GF1_CTRL_HALTED);
    }
}

// The piecewise law: gain = (1 + M/256) x 2^(E - 16) for EEEE MMMMMMMM.
TEST_F(Gf1Voice, VolumeFollowsTheLogarithmicLaw) {
    const uint16_t volumes[] = {0xFFF, 0xF70, 0xF00, 0xE80, 0xE00, 0xC40, 0xA00, 0x800};
    start_card();
    play_constant(1, 0x1000, 127);
    for (uint16_t v : volumes) {
        select(1);
        // The register keeps its 12 volume bits in bits 15..4.
        const uint64_t t = write16(GF1_REG_CURRENT_VOLUME, uint16_t(v << 4));
        advance(PIT_INPUT_HZ / 200);
        flush();
        // For F70h the mantissa gives 1 + 70h/256 = 1.4375 and the exponent 2^(15 - 16) = 0.5,
        // together 0.71875. With the sample 127 that is a level of 5842.
        const double gain = (1.0 + (v & 0xFF) / 256.0) * std::pow(2.0, (v >> 8) - 16);
        const double expected = 127.0 / 128.0 * gain * 8192.0;  // 1/4 of full scale at gain 1
        // One frame after the one that contains the write, so the new volume applies to the whole
        // frame that is read.
        EXPECT_NEAR(speaker.left(frame_at(t) + 1), expected, 0.75) << std::hex << v;
        EXPECT_EQ(speaker.right(frame_at(t) + 1), 0);
    }
    // One octave (100h) halves the level; volume 0 is silent.
    EXPECT_NEAR(double(gf1_volume_gain_q24(0xE00)) / gf1_volume_gain_q24(0xF00), 0.5, 1e-9);
    EXPECT_NEAR(double(gf1_volume_gain_q24(0xE80)) / gf1_volume_gain_q24(0xF80), 0.5, 1e-9);
    select(1);
    const uint64_t t = write16(GF1_REG_CURRENT_VOLUME, 0x0000);
    advance(PIT_INPUT_HZ / 200);
    flush();
    EXPECT_EQ(speaker.left(frame_at(t) + 1), 0);
}

// One ramp: where it begins, its two bounds and the number of volume steps it needs. The starting
// volume has 12 bits while the bounds give only the upper 8.
struct RampCase {
    uint8_t rate;
    uint16_t from12;
    uint8_t low, high;  // bounds, EEEEMMMM
    bool down;
    uint64_t steps;  // to reach the bound
};

TEST_F(Gf1Voice, VolumeRampReachesItsBoundInTheTimeOfItsRate) {
    const RampCase cases[] = {
        {0x14, 0x0A0, 0x0A, 0xF7, false, 190},  // (F70h - 0A0h) / 20, rounded up
        {0x14, 0xF70, 0x0A, 0xF7, true, 190},
        {0x54, 0x0A0, 0x0A, 0xF7, false, 190},  // every 8th frame
        {0x94, 0xE00, 0xD0, 0xE0, true, 13},    // every 64th frame: 100h / 20
        {0xC1, 0x800, 0x80, 0x81, false, 16},   // every 512th frame, increment 1
        {0x3F, 0x000, 0x00, 0xFF, false, 65},   // a full sweep at the fastest rate
        {0x10, 0x100, 0x10, 0x20, false, 16},   // steps that land on the bound
        {0x10, 0x200, 0x10, 0x20, true, 16},
    };
    start_card();
    for (const RampCase& c : cases) {
        // The top two bits of the rate choose the period as a power of 8: 1, 8, 64 or 512 frames.
        // The low six bits are the increment. 0x94 is thus 20 every 64 frames, and its 13 steps
        // take 832 frames.
        const uint64_t period = 1ull << (3 * (c.rate >> 6));
        const uint64_t frames = c.steps * period;
        select(6);
        // The ramp is stopped while its rate, bounds and volume change, and the last write sets it
        // going. Otherwise the leftover ramp of the previous case could move the volume first.
        write8(GF1_REG_VOLUME_CONTROL, GF1_CTRL_HALTED);
        write8(GF1_REG_RAMP_RATE, c.rate);
        write8(GF1_REG_RAMP_START, c.low);
        write8(GF1_REG_RAMP_END, c.high);
        write16(GF1_REG_CURRENT_VOLUME, uint16_t(c.from12 << 4));
        write8(GF1_REG_VOLUME_CONTROL, c.down ? GF1_CTRL_DOWN : 0);
        const uint64_t first = card().frames_rendered();
        // One frame before the last step the ramp must still be running and short of its bound,
        // which pins its length to the exact frame.
        card().render_until(time_of_frame(first + frames - 1));
        EXPECT_EQ(read8(gf1_read_number(GF1_REG_VOLUME_CONTROL)) & GF1_CTRL_STOPPED, 0) << std::hex << int(c.rate);
        EXPECT_NE(read16(gf1_read_number(GF1_REG_CURRENT_VOLUME)), (c.down ? c.low : c.high) << 8) << std::hex << int(c.rate);
        card().render_until(time_of_frame(first + frames));
        EXPECT_EQ(read8(gf1_read_number(GF1_REG_VOLUME_CONTROL)) & GF1_CTRL_STOPPED, GF1_CTRL_STOPPED) << std::hex << int(c.rate);
        // The bound lands in the top byte of the volume register. The first case would reach 0A0h
        // + 190 * 20 = F78h, past F70h, so the last step is cut back to the bound and 0xF700 is
        // read.
        EXPECT_EQ(read16(gf1_read_number(GF1_REG_CURRENT_VOLUME)), (c.down ? c.low : c.high) << 8) << std::hex << int(c.rate);
        // It stays there.
        card().render_until(time_of_frame(first + frames + 1000));
        // A stopped ramp must not creep on from its bound.
        EXPECT_EQ(read16(gf1_read_number(GF1_REG_CURRENT_VOLUME)), (c.down ? c.low : c.high) << 8) << std::hex << int(c.rate);
    }
}

TEST_F(Gf1Voice, RampChangesTheOutputFrameByFrame) {
    start_card();
    play_constant(1, 0x1000, 127, 0xA00);
    select(1);
    // The fastest rate: an increment of 63 on every frame.
    write8(GF1_REG_RAMP_RATE, 0x3F);
    write8(GF1_REG_RAMP_START, 0xA0);
    write8(GF1_REG_RAMP_END, 0xF0);
    const uint64_t t0 = write8(GF1_REG_VOLUME_CONTROL, 0);
    advance(PIT_INPUT_HZ / 100);
    flush();
    const uint64_t first = frame_at(t0);
    // (F00h - A00h) / 63 = 20.3: 21 steps, the level never falling.
    for (uint64_t f = first; f < first + 21; ++f) EXPECT_LT(speaker.left(f), speaker.left(f + 1)) << f - first;
    // Two equal frames show that the ramp ended at frame first + 21 and not later.
    EXPECT_EQ(speaker.left(first + 21), speaker.left(first + 22));
    EXPECT_EQ(speaker.left(first + 21), expected_level(127, 0xF00, 0, false));
}

struct PanCase {
    uint8_t pan;
    double left, right;  // equal-power gains
};

TEST_F(Gf1Voice, PanPutsTheVoiceBetweenTheSides) {
    const double r = std::sqrt(0.5);
    // The angle runs from 0 to a quarter turn, with cosine on the left and sine on the right.
    // Positions 0 to 7 cover the first half in seven steps and 7 to 15 the second half in eight,
    // so 3 is 3/7 of the way to PI/4, and 11 is halfway between PI/4 and PI/2.
    const PanCase cases[] = {
        {0, 1.0, 0.0},
        {3, std::cos(3 * PI / 28), std::sin(3 * PI / 28)},
        {7, r, r},
        {11, std::cos(PI / 4 + PI / 8), std::sin(PI / 4 + PI / 8)},
        {15, 0.0, 1.0},
    };
    start_card();
    play_constant(1, 0x1000, 127);
    // The reference is this same voice panned fully left, where its whole level is in one channel.
    const double full = expected_level(127, 0xFFF, 0, false);
    for (const PanCase& c : cases) {
        select(1);
        const uint64_t t = write8(GF1_REG_PAN_POSITION, c.pan);
        advance(PIT_INPUT_HZ / 200);
        flush();
        const uint64_t f = frame_at(t) + 1;
        EXPECT_NEAR(speaker.left(f), full * c.left, 1.0) << int(c.pan);
        EXPECT_NEAR(speaker.right(f), full * c.right, 1.0) << int(c.pan);
        // The rounding tolerance above is too loose for the ends and the middle, where the far
        // side has to be exactly silent and both sides exactly equal.
        if (c.pan == 0) {
            EXPECT_EQ(speaker.right(f), 0);
        } else if (c.pan == 15) {
            EXPECT_EQ(speaker.left(f), 0);
        } else if (c.pan == 7) {
            EXPECT_EQ(speaker.left(f), speaker.right(f));
        }
    }
}

TEST_F(Gf1Voice, FourteenFullVoicesSaturateSoftlyWithoutWrapping) {
    start_card();
    for (int v = 0; v < 14; ++v) play_constant(v, 0x1000 + 0x40 * uint32_t(v), 127);
    // These voices hold the opposite sign, so if the card mixed them in, they would pull the sum
    // down and the level below would fail.
    for (int v = 14; v < 32; ++v) play_constant(v, 0x2000 + 0x40 * uint32_t(v), -128);  // not active
    advance(PIT_INPUT_HZ / 100);
    flush();
    const int one = expected_level(127, 0xFFF, 0, false);
    // The largest volume FFFh is a gain of (1 + 255/256) / 2 = 511/512 and not quite 1.
    EXPECT_NEAR(one, 8192 * 127.0 / 128.0 * 511.0 / 512.0, 1.0);  // one voice: 1/4 of full scale
    const int16_t all = speaker.left(speaker.frames() - 1);
    // 24,576 is three quarters of full scale. A sum cut to 16 bits without saturation could come
    // out at any level, even with the wrong sign.
    EXPECT_GT(all, 24576);  // above the knee, 14 x one = 56,700 squeezed
    EXPECT_LT(all, 32767);
    EXPECT_EQ(speaker.right(speaker.frames() - 1), 0);
}

// The mixer alone: every output sample of a chunk, past the knee on either
// side, whatever the chunk's length (the output pass takes sixteen samples
// at a time where the processor has AVX2, then eight, then the rest one by
// one).
TEST(Gf1MixerOutput, FullVoicesInPhaseStayInsideTheSoftKneeOnBothSides) {
    struct Case {
        int8_t level;
        uint32_t frames;
    };
    // A frame has two samples, so the lengths choose the paths of the output pass: 8 frames are 16
    // samples, one block of sixteen; 3 frames are 6, all done one by one; 37 frames are 74, or
    // four sixteens, one eight and two left over.
    const Case cases[] = {{127, 8}, {-128, 8}, {127, 3}, {-128, 3}, {-128, 256}, {127, 37}};
    for (const Case& c : cases) {
        std::vector<uint8_t> dram(4097, uint8_t(c.level));
        std::vector<Gf1Mixer::Voice> voices(14);
        for (Gf1Mixer::Voice& v : voices) {
            v.control = GF1_CTRL_LOOP;
            v.frequency = 1024;  // one sample a frame
            // The longest chunk moves 256 samples from position 0, so the loop end at 4000 is not
            // reached and no wrap mixes into this test.
            v.end = 4000 << Gf1Mixer::FRACTION_BITS;
            // The mixer takes the bare 12-bit volume, not the register form with its four unused
            // low bits.
            v.volume = 0xFFF;
            v.pan = 0;
        }
        Gf1Mixer mixer;
        std::vector<int16_t> out(2 * c.frames);
        mixer.mix(voices, dram.data(), c.frames, out.data());
        for (uint32_t i = 0; i < c.frames; ++i) {
            const int left = out[2 * i];
            if (c.level > 0) {
                EXPECT_GT(left, 24576) << c.frames << " " << i;
                EXPECT_LT(left, 32767) << c.frames << " " << i;
            } else {
                EXPECT_LT(left, -24576) << c.frames << " " << i;
                EXPECT_GT(left, -32767) << c.frames << " " << i;
            }
            // With pan 0 the right side sums to 0, and the soft knee must leave that 0 alone.
            EXPECT_EQ(out[2 * i + 1], 0);
        }
    }
}

// The mixer alone, with each of its loops, against the plain per-frame sum:
// voices inside their loops (moving up or down, at steps from a fraction of
// a sample to several samples a frame, every pan, assorted volumes), some at
// a fixed gain and some ramping every frame short of their bounds, over
// random DRAM, in chunks of every length the block loops split differently.
TEST(Gf1MixerOutput, VoicesAddUpToThePlainPerFrameSum) {
    constexpr uint32_t DRAM_BYTES = 1u << 20;
    std::vector<uint8_t> dram(DRAM_BYTES + 1);
    uint32_t seed = 12345;
    // A fixed seed makes each run the same, so a failing round can be repeated. The low bits of
    // such a generator repeat after a short period, so the bottom eight are thrown away.
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (uint8_t& b : dram) b = uint8_t(next());
    // The byte past the end repeats byte 0, so a voice at the last address interpolates towards
    // the first.
    dram[DRAM_BYTES] = dram[0];
    const uint32_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 31, 64, 129, 255, 256};
    for (int round = 0; round < 60; ++round) {
        // Voice counts cycle through 14 values and lengths through 13. These have no common
        // factor, so the 60 rounds are 60 different pairs.
        std::vector<Gf1Mixer::Voice> voices(1 + round % 14);
        for (Gf1Mixer::Voice& v : voices) {
            const bool down = next() % 2;
            v.control = uint8_t(GF1_CTRL_LOOP | (down ? GF1_CTRL_DOWN : 0));
            // The step is half of this, at most 4000 units or 7.8 samples, so 256 frames cover at
            // most 2000 samples.
            v.frequency = uint16_t(2 + next() % 8000);
            const int32_t address = int32_t(0x1000 + next() % (DRAM_BYTES - 0x3000));
            v.start = address << Gf1Mixer::FRACTION_BITS;
            v.end = (address + 0x1800) << Gf1Mixer::FRACTION_BITS;
            // The position is 0x900 = 2304 samples above the start and at least 3839 below the
            // end, more than the 2000 a voice can travel. No voice wraps, so the reference sum
            // below can do without loop rules.
            v.position = v.start + 0x900 * 512 + int32_t(next() % 512);
            // Full volume for one or two voices, lower for more: below the knee.
            v.volume = uint16_t(next() % (voices.size() <= 2 ? 0x1000 : 0xC00));
            v.pan = uint8_t(next() % 16);
            if (next() % 2) {  // a ramp of 1..3 steps a frame, 256 frames from its bounds
                // The volume lies between 300h and BFFh and moves by at most 3 * 255 = 765 until
                // the last frame. That is down to 3 or up to EFCh, so the rendered frames never
                // need a clamp at a bound.
                v.volume = uint16_t(0x300 + next() % 0x900);
                v.ramp_rate = uint8_t(1 + next() % 3);
                v.ramp_start = 0x00;
                v.ramp_end = 0xFF;
                v.volume_control = (next() % 2) ? GF1_CTRL_DOWN : 0;
            }
        }
        const uint32_t frames = lengths[round % std::size(lengths)];
        std::vector<int64_t> sum(2 * frames, 0);
        for (const Gf1Mixer::Voice& v : voices) {
            // A voice that got no ramp above keeps the default volume control, and is taken as
            // ramping only if that is not halted.
            const bool ramping = !(v.volume_control & GF1_CTRL_HALTED);
            const int ramp_step = (v.volume_control & GF1_CTRL_DOWN) ? -v.ramp_rate : v.ramp_rate;
            const int32_t step = (v.frequency >> 1) * ((v.control & GF1_CTRL_DOWN) ? -1 : 1);
            for (uint32_t k = 0; k < frames; ++k) {
                // Frame 0 uses the volume as it stands; each later frame is one ramp step further
                // on.
                const auto volume = uint16_t(v.volume + (ramping ? int(k) * ramp_step : 0));
                const int64_t gain = gf1_volume_gain_q24(volume);
                // The volume gain has 24 fraction bits and the pan gain 15. Shifting the product
                // by 15 leaves 24, and this rounding comes before the sample is multiplied in.
                const int64_t gains[2] = {(gain * gf1_pan_gain_q15(v.pan, false)) >> 15,
                                          (gain * gf1_pan_gain_q15(v.pan, true)) >> 15};
                const int32_t at = v.position + int32_t(k) * step;
                const int32_t s0 = int8_t(dram[uint32_t(at) >> 9]);
                const int32_t s1 = int8_t(dram[(uint32_t(at) >> 9) + 1]);
                // The interpolated sample is scaled by 512: between 0 and 64 at half way it is 64
                // * 256 = 16,384, which is 32 * 512.
                const int64_t sample = s0 * 512 + (s1 - s0) * (at & 511);
                for (int side = 0; side < 2; ++side) {
                    // Floor division by 2^16, for negative products too.
                    const int64_t product = sample * gains[side];
                    // Division in C++ rounds towards zero, so -1 / 65536 would give 0. The double
                    // remainder makes it 65535 here, and (-1 - 65535) / 65536 is -1. Each voice is
                    // rounded before it is added, so rounding only the total would give other
                    // results.
                    sum[2 * k + side] += (product - (((product % 65536) + 65536) % 65536)) / 65536;
                }
            }
        }
        for (const Gf1Mixer::Loop loop : {Gf1Mixer::Loop::plain, Gf1Mixer::Loop::sse2, Gf1Mixer::Loop::avx2}) {
            // A loop the processor cannot run is skipped; the others are still compared.
            if (!Gf1Mixer::loop_available(loop)) continue;
            Gf1Mixer mixer(loop);
            // Mixing moves the voices along, so every loop starts from its own copy of the same
            // state.
            std::vector<Gf1Mixer::Voice> moved = voices;
            std::vector<int16_t> out(2 * frames);
            mixer.mix(moved, dram.data(), frames, out.data());
            for (uint32_t i = 0; i < 2 * frames; ++i) {
                // Adding half of 2048 before the shift rounds to the nearest. At gain 1 a sample
                // of 127 sums to 127 * 512 * 256 = 16,646,144, and that becomes 8128, a quarter of
                // full scale for 127/128.
                const int64_t expected = (sum[i] + 1024) >> 11;
                // This checks the test data and not the mixer: above the knee the output is
                // squeezed and no longer equals the plain sum.
                ASSERT_LE(std::abs(expected), 24576) << "the case must stay below the knee";
                ASSERT_EQ(out[i], expected) << "loop " << int(loop) << ", round " << round << ", sample " << i
                                            << " of " << 2 * frames;
            }
        }
    }
}

// The mixer alone: a call whose last frame lands just short of, exactly on
// or just past the voice's boundary leaves the voice where the card's rules
// put it (a loop wraps or turns with the overshoot, a one-shot stops at the
// boundary), whether the frames are rendered or the voice only moves on.
TEST(Gf1MixerOutput, CallsEndingAtTheBoundaryLeaveTheVoiceWhereItsRulesSay) {
    constexpr uint8_t UP_LOOP = GF1_CTRL_LOOP;
    constexpr uint8_t DOWN_LOOP = GF1_CTRL_LOOP | GF1_CTRL_DOWN;
    constexpr uint8_t UP_TURN = GF1_CTRL_LOOP | GF1_CTRL_BIDIRECTIONAL;
    constexpr uint8_t DOWN_TURN = GF1_CTRL_LOOP | GF1_CTRL_BIDIRECTIONAL | GF1_CTRL_DOWN;
    struct Case {
        uint8_t control;
        int32_t from;  // samples; the loop is [100, 200), one sample a frame
        uint32_t frames;
        int32_t to;
        uint8_t control_after;
    };
    // Going up, 193 + 8 = 201 is one past the end and wraps to 101, and landing exactly on 200
    // already wraps to 100. Going down, landing exactly on 100 wraps to 200. A voice that turns or
    // stops stays on the boundary it reached, with its direction flipped or its stopped bit set.
    const Case cases[] = {
        {UP_LOOP, 191, 8, 199, UP_LOOP},
        {UP_LOOP, 192, 8, 100, UP_LOOP},
        {UP_LOOP, 193, 8, 101, UP_LOOP},
        {UP_LOOP, 199, 1, 100, UP_LOOP},
        {UP_TURN, 192, 8, 200, DOWN_TURN},
        {0, 191, 8, 199, 0},
        {0, 192, 8, 200, GF1_CTRL_STOPPED},
        {DOWN_LOOP, 109, 8, 101, DOWN_LOOP},
        {DOWN_LOOP, 108, 8, 200, DOWN_LOOP},
        {DOWN_LOOP, 101, 1, 200, DOWN_LOOP},
        {DOWN_TURN, 108, 8, 100, UP_TURN},
        {GF1_CTRL_DOWN, 108, 8, 100, GF1_CTRL_DOWN | GF1_CTRL_STOPPED},
    };
    constexpr uint32_t DRAM_BYTES = 1u << 20;
    const std::vector<uint8_t> dram(DRAM_BYTES + 1, 0x40);
    for (const Case& c : cases) {
        // Without an output buffer the mixer makes no samples, but position and control have to
        // end up the same.
        for (const bool rendering : {true, false}) {
            Gf1Mixer::Voice v;
            v.control = c.control;
            v.frequency = 1024;
            v.start = 100 << Gf1Mixer::FRACTION_BITS;
            v.end = 200 << Gf1Mixer::FRACTION_BITS;
            v.position = c.from << Gf1Mixer::FRACTION_BITS;
            v.volume = 0xC00;
            Gf1Mixer mixer;
            std::vector<int16_t> out(2 * c.frames);
            // The span refers to v itself, so the checks below read the state that the call left
            // behind.
            mixer.mix(std::span(&v, 1), dram.data(), c.frames, rendering ? out.data() : nullptr);
            EXPECT_EQ(v.position, c.to << Gf1Mixer::FRACTION_BITS)
                << "from " << c.from << ", control " << int(c.control) << ", rendering " << rendering;
            EXPECT_EQ(v.control, c.control_after)
                << "from " << c.from << ", control " << int(c.control) << ", rendering " << rendering;
        }
    }
}

TEST_F(Gf1Voice, OnlyActiveVoicesSound) {
    start_card();
    play_constant(20, 0x1000, 100);
    advance(PIT_INPUT_HZ / 100);
    flush();
    EXPECT_EQ(speaker.left(speaker.frames() - 1), 0);
    // Voices are numbered from 0, so 21 is the smallest count that includes voice 20.
    write8(GF1_REG_ACTIVE_VOICES, gf1_active_voices_value(21));
    advance(PIT_INPUT_HZ / 100);
    flush();
    // The voice was set up while inactive and is not started again, so its registers must have
    // been kept until it joined the mix.
    EXPECT_EQ(speaker.left(speaker.frames() - 1), expected_level(100, 0xFFF, 0, false));
}

// Without a speaker the card makes no samples, but its voices must run on
// exactly as when it does: loops of every kind, one-shot ends and ramps of
// every period, read back at moments through the run.
TEST(Gf1WithoutSpeaker, VoicesRunOnAsWhenRendering) {
    constexpr uint16_t BASE = 0x240;
    // The same port accesses and the same waits run on either machine, so both are at the same
    // virtual time at every reading and the two lists can be compared entry by entry.
    const auto run = [](Machine& m) {
        const auto write8 = [&](uint8_t reg, uint8_t value) {
            m.out8(BASE + GF1_PORT_REGISTER_SELECT, reg);
            m.out8(BASE + GF1_PORT_DATA_HIGH, value);
        };
        const auto write16 = [&](uint8_t reg, uint16_t value) {
            m.out8(BASE + GF1_PORT_REGISTER_SELECT, reg);
            m.out16(BASE + GF1_PORT_DATA_LOW, value);
        };
        const auto read16 = [&](uint8_t reg) {
            m.out8(BASE + GF1_PORT_REGISTER_SELECT, reg);
            const uint8_t low = m.in8(BASE + GF1_PORT_DATA_LOW);
            return uint16_t(low | m.in8(BASE + GF1_PORT_DATA_HIGH) << 8);
        };
        const auto address = [&](uint8_t high_reg, uint32_t a) {
            // The low half of each address lives in the register right after its high half.
            write16(high_reg, gf1_location_high(a));
            write16(uint8_t(high_reg + 1), gf1_location_low(a));
        };
        write8(GF1_REG_RESET, GF1_RESET_RUN | GF1_RESET_DAC_ENABLE | GF1_RESET_IRQ_ENABLE);
        for (uint32_t i = 0; i < 0x800; ++i) {
            // The DRAM address does not advance by itself, so it is written anew for every byte.
            write16(GF1_REG_DRAM_LOW, uint16_t(i));
            write8(GF1_REG_DRAM_HIGH, 0);
            m.out8(BASE + GF1_PORT_DRAM_IO, uint8_t(i * 37));
        }
        // Voice control, volume control, ramp rate, frequency control.
        const uint8_t controls[] = {0x08, 0x18, 0x00, 0x48, 0x58, 0x40, 0x08, 0x18};
        const uint8_t ramps[] = {0x00, 0x10, 0x20, 0x50, 0x18, 0x08, 0x03, 0x40};
        // By their top two bits these rates step every 1, 8, 64 and 512 frames, so all four
        // periods occur.
        const uint8_t rates[] = {0x14, 0x01, 0x3F, 0x45, 0x82, 0xC1, 0x00, 0x14};
        for (int v = 0; v < 8; ++v) {
            m.out8(BASE + GF1_PORT_VOICE_SELECT, uint8_t(v));
            // The steps range from about 0.7 samples a frame for voice 0 to about 13.7 for voice
            // 7.
            write16(GF1_REG_FREQUENCY_CONTROL, uint16_t(700 + 1900 * v));
            address(GF1_REG_START_HIGH, 0x100 * uint32_t(v));
            address(GF1_REG_END_HIGH, 0x100 * uint32_t(v) + 0x90 + 0x11 * uint32_t(v));
            address(GF1_REG_CURRENT_HIGH, 0x100 * uint32_t(v) + 0x40);
            write8(GF1_REG_RAMP_RATE, rates[v]);
            write8(GF1_REG_RAMP_START, 0x30);
            write8(GF1_REG_RAMP_END, 0xE0);
            write16(GF1_REG_CURRENT_VOLUME, uint16_t(0x8000 + 0x1000 * v));
            write8(GF1_REG_PAN_POSITION, uint8_t(2 * v));
            write8(GF1_REG_VOLUME_CONTROL, ramps[v]);
            // The voice is started last, once its addresses, pitch and ramp are in place.
            write8(GF1_REG_VOICE_CONTROL, controls[v]);
        }
        std::vector<uint16_t> seen;
        for (int moment = 0; moment < 40; ++moment) {
            // The gaps grow from 3,000 to 311,841, so readings fall after short as well as long
            // stretches, at varied points of the loops and ramps.
            m.cpu_spend(uint64_t(3'000 + 7'919 * moment));
            for (int v = 0; v < 8; ++v) {
                m.out8(BASE + GF1_PORT_VOICE_SELECT, uint8_t(v));
                for (const uint8_t reg : {GF1_REG_VOICE_CONTROL, GF1_REG_CURRENT_VOLUME, GF1_REG_CURRENT_HIGH,
                                          GF1_REG_CURRENT_LOW, GF1_REG_VOLUME_CONTROL})
                    seen.push_back(read16(gf1_read_number(reg)));
            }
        }
        return seen;
    };
    MachineSettings settings;
    // Declared before the machine that gets a pointer to it, so it is destroyed after that
    // machine.
    CaptureSpeaker speaker;
    HostHooks hooks;
    hooks.speaker = &speaker;
    Machine heard(settings, hooks);
    Machine unheard(settings);
    EXPECT_EQ(run(unheard), run(heard));
    heard.gf1()->render_until(heard.now());
    heard.gf1()->drain(&speaker);
    // Shows that the first machine really made samples. If neither had, the equal readings would
    // say nothing about rendering.
    EXPECT_GT(speaker.frames(), 0u);
}

}  // namespace
}  // namespace sg::pc::test
