// The sequencer and its effects, stepped tick by tick on small hand-made
// modules, with the channel state expected after each tick.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "module_builder.h"
#include "support/test_name.h"

namespace sg::test {
namespace {

using ::sg::test_support::test_name_of;

constexpr uint8_t C4 = 25;  // the reference note

std::vector<uint8_t> ramp_sample(size_t n) {
    std::vector<uint8_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = uint8_t(i * 7);
    return s;
}

// One channel's field after each tick, from the tick that reads the first
// row (tick 0 of the row) onwards.
struct EffectCase {
    const char* name;
    std::function<void(ModuleBuilder&)> song;  // one channel, instrument 1 at volume 64
    std::function<long(const SequencerFixture&)> field;
    std::vector<long> expected;
};

// The note whose table frequency the channel plays, or -1.
long note_playing(const SequencerFixture& f) {
    for (int n = 0; n < NOTE_FREQ_ENTRIES; ++n)
        if (f.p.note_freq_table[n] == f.ch(0).freq_value) return n;
    return -1;
}

const EffectCase EFFECT_CASES[] = {
    {"arpeggio 01 plays note, note + 1, note from tick 1, and again from tick 4",
     [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x00, 0x01); }, note_playing,
     {C4, C4 + 0, C4 + 1, C4, C4 + 0, C4 + 1, /* next row: the plain note */ C4}},
    {"arpeggio 37 on a row of speed 4",
     [](ModuleBuilder& b) {
         b.put(0, 0, 0, 0, 0, 0x0F, 4);
         b.put(0, 1, 0, C4, 1, 0x00, 0x37);
     },
     note_playing, {0, 0, 0, 0, C4, C4 + 3, C4 + 7, C4, C4}},
    {"effect 0 with parameter 0 is no effect",
     [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x00, 0x00); }, note_playing, {C4, C4, C4, C4}},
    {"volume slide A03 from 8 reaches 0 at tick 1 and stops",
     [](ModuleBuilder& b) {
         b.put(0, 0, 0, C4, 1, 0x0C, 8);
         b.effect(0, 1, 0, 0x0A, 0x03);
     },
     [](const SequencerFixture& f) { return long(f.ch(0).volume) * 1000 + f.ch(0).volume_slide; },
     {8000, 8000, 8000, 8000, 8000, 8000, /* row 1 */ 8000 - 12, 0, 0, 0, 0, 0}},
    {"volume slide A40 stops at 255",
     [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x0C, 230); b.effect(0, 1, 0, 0x0A, 0x40); },
     [](const SequencerFixture& f) { return long(f.ch(0).volume); },
     {230, 230, 230, 230, 230, 230, 230, 246, 255, 255, 255, 255}},
    {"A13 slides down by the whole parameter times 4 (-76)",
     [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x0C, 200); b.effect(0, 1, 0, 0x0A, 0x13); },
     [](const SequencerFixture& f) { return long(f.ch(0).volume); },
     {200, 200, 200, 200, 200, 200, 200, 124, 48, 0, 0, 0}},
    {"portamento up 1 subtracts from the period each tick",
     [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x01, 0x10); },
     [](const SequencerFixture& f) { return long(f.ch(0).period); }, {428, 412, 396, 380, 364, 348, 348}},
    {"portamento down 2 adds to the period each tick",
     [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x02, 0x08); },
     [](const SequencerFixture& f) { return long(f.ch(0).period); }, {428, 436, 444, 452, 460, 468, 468}},
    {"fine portamento E12 / E23 change the period on the row",
     [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x0E, 0x12); b.effect(0, 1, 0, 0x0E, 0x23); },
     [](const SequencerFixture& f) { return long(f.ch(0).period); },
     {426, 426, 426, 426, 426, 426, 429, 429}},
    {"tone portamento 310 slides from C to D and stops on the target",
     [](ModuleBuilder& b) {
         b.put(0, 0, 0, C4, 1);
         b.put(0, 1, 0, C4 + 2, 0, 0x03, 0x10);  // target 381
     },
     [](const SequencerFixture& f) { return long(f.ch(0).period); },
     {428, 428, 428, 428, 428, 428, /* row 1 */ 428, 412, 396, 381, 381, 381}},
    {"tone portamento memory: 300 reuses the last speed",
     [](ModuleBuilder& b) {
         b.put(0, 0, 0, C4 + 2, 1);
         b.put(0, 1, 0, C4, 0, 0x03, 0x20);  // up to 428 from 381
         b.put(0, 2, 0, C4 + 2, 0, 0x03, 0x00);
     },
     [](const SequencerFixture& f) { return long(f.ch(0).period); },
     {381, 381, 381, 381, 381, 381, 381, 413, 428, 428, 428, 428, /* row 2 */ 428, 396, 381, 381}},
    {"vibrato 4 swings the period around its base and restores it on the next row",
     [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x04, 0x88); },
     [](const SequencerFixture& f) { return long(f.ch(0).period); },
     // depth 8: delta = wave x 8 >> 2 = 2 wave; speed 8 steps the sine by 8
     {428, 428 + 2 * WAVE_SINE[0], 428 + 2 * WAVE_SINE[8], 428 + 2 * WAVE_SINE[16], 428 + 2 * WAVE_SINE[24],
      428 + 2 * WAVE_SINE[32], 428}},
    {"tremolo 7 moves the volume around the saved volume (0..255 kept)",
     [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x07, 0x8F); },
     [](const SequencerFixture& f) { return long(f.ch(0).volume); },
     {64, 64 + ((WAVE_SINE[0] * 15) >> 1), 64 + ((WAVE_SINE[8] * 15) >> 1), 64 + ((WAVE_SINE[16] * 15) >> 1),
      64 + ((WAVE_SINE[24] * 15) >> 1), 64 + ((WAVE_SINE[32] * 15) >> 1)}},
    {"note cut EC2 silences at tick 2",
     [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x0E, 0xC2); },
     [](const SequencerFixture& f) { return long(f.ch(0).volume); }, {64, 64, 0, 0, 0, 0}},
    {"note cut EC0 never fires",
     [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x0E, 0xC0); },
     [](const SequencerFixture& f) { return long(f.ch(0).volume); }, {64, 64, 64, 64, 64, 64}},
    {"note delay ED3 starts the note at tick 3",
     [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x0E, 0xD3); },
     [](const SequencerFixture& f) { return long(f.ch(0).trigger_offset == NO_TRIGGER ? -1 : note_playing(f)); },
     {-1, -1, -1, C4, C4, C4}},
    {"fine volume EA2 / EB5",
     [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x0E, 0xA2); b.effect(0, 1, 0, 0x0E, 0xB5); },
     [](const SequencerFixture& f) { return long(f.ch(0).volume) * 1000 + f.ch(0).saved_volume; },
     {72072, 72072, 72072, 72072, 72072, 72072, 52052}},
    {"set volume C30, pan 10h",
     [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x0C, 0x30); b.effect(0, 1, 0, 0x10, 0x0C); },
     [](const SequencerFixture& f) { return long(f.ch(0).volume) * 1000 + f.ch(0).pan_pending; },
     {48255, 48255, 48255, 48255, 48255, 48255, 48012}},
    {"sample offset 9 in 256-byte units for variant 4",
     [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x09, 0x03); },
     [](const SequencerFixture& f) { return long(f.ch(0).trigger_offset); }, {768, 768}},
    {"sample offset 9 without a note does nothing",
     [](ModuleBuilder& b) { b.put(0, 0, 0, 0, 1, 0x09, 0x03); },
     [](const SequencerFixture& f) { return long(f.ch(0).trigger_offset == NO_TRIGGER); }, {1, 1}},
    {"set rate E52 with a note gives c2_rate 512",
     [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x0E, 0x52); },
     [](const SequencerFixture& f) { return long(f.ch(0).c2_rate); }, {512}},
};

class Effects : public ::testing::TestWithParam<EffectCase> {};

TEST_P(Effects, ChannelStateTickByTick) {
    const EffectCase& c = GetParam();
    ModuleBuilder b(1, 1);
    b.add_sample(ramp_sample(4000), 64);
    c.song(b);
    SequencerFixture f(b);
    f.to_first_row();
    for (size_t t = 0; t < c.expected.size(); ++t) {
        EXPECT_EQ(c.field(f), c.expected[t]) << c.name << ", tick " << t;
        f.step();
    }
}

std::string case_name(const ::testing::TestParamInfo<EffectCase>& param) { return test_name_of(param.param.name); }
INSTANTIATE_TEST_SUITE_P(Sequencer, Effects, ::testing::ValuesIn(EFFECT_CASES), case_name);

// ---- flow: the order of rows read -------------------------------------------

// (order entry, row) of every row the sequencer reads, for `ticks` ticks.
std::vector<std::pair<int, int>> rows_read(SequencerFixture& f, int ticks) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < ticks; ++i) {
        const bool reads = f.p.row_countdown == 1 && f.p.pattern_delay == NO_PATTERN_DELAY;
        const std::pair<int, int> at{f.p.order_pos, f.row()};
        f.step();
        if (reads) out.push_back(at);
    }
    return out;
}

// Which rows the sequencer reads, in order, for songs at speed 1 (a row a
// tick) whose effects move the position.
struct FlowEffect {
    int pattern, row, channel;
    uint8_t command, parameter;
};
using RowsRead = std::vector<std::pair<int, int>>;

// Rows first..last of order entry `entry`, and runs of them one after another.
RowsRead rows_of(int entry, int first, int last) {
    RowsRead out;
    for (int r = first; r <= last; ++r) out.emplace_back(entry, r);
    return out;
}
RowsRead joined(std::initializer_list<RowsRead> runs) {
    RowsRead out;
    for (const RowsRead& r : runs) out.insert(out.end(), r.begin(), r.end());
    return out;
}

struct FlowCase {
    const char* name;
    int channels, patterns;
    std::vector<uint8_t> orders;  // empty: the builder's own
    std::vector<FlowEffect> effects;
    int ticks;
    RowsRead rows;  // (order entry, row) of each row read
    bool loop_ran_out = false;  // no pattern loop counting at the end
};

const FlowCase FLOW_CASES[] = {
    {"pattern loop E62 after E60 plays the rows three times", 2, 1, {},
     {{0, 1, 1, 0x0E, 0x60},  // loop start on row 1 (a channel other than 0)
      {0, 3, 0, 0x0E, 0x62}},
     12, {{0, 1}, {0, 2}, {0, 3}, {0, 1}, {0, 2}, {0, 3}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}}, true},
    {"finished loop without new start jumps back to the same start", 1, 1, {},
     {{0, 1, 0, 0x0E, 0x60}, {0, 2, 0, 0x0E, 0x61}, {0, 4, 0, 0x0E, 0x61}},  // no new E60: back to row 1
     10, {{0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}},
    {"pattern break on the last entry goes to entry zero row zero", 1, 2, {0, 1},
     {{0, 2, 0, 0x0D, 0x00}, {1, 1, 0, 0x0D, 0x00}},
     6, {{0, 1}, {0, 2}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}},
    {"pattern break row is ten x plus y", 3, 2, {0, 1}, {{0, 1, 2, 0x0D, 0x23}}, 2, {{0, 1}, {1, 23}}},
    {"position jump Bp continues at entry p plus one", 1, 1, {0, 0, 0, 0}, {{0, 2, 0, 0x0B, 0x01}},
     3, {{0, 1}, {0, 2}, {2, 0}}},
    {"jump and break in one row go to the break row of the jumped entry", 2, 1, {0, 0, 0, 0},
     {{0, 1, 0, 0x0B, 0x02}, {0, 1, 1, 0x0D, 0x05}}, 2, {{0, 1}, {3, 5}}},
    {"after the last entry the song goes on at entry zero", 1, 3, {2, 1}, {}, 128,
     joined({rows_of(0, 1, 63), rows_of(1, 0, 63), rows_of(0, 0, 0)})},
};

class SequencerFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(SequencerFlow, RowsReadInOrder) {
    const FlowCase& c = GetParam();
    ModuleBuilder b(c.channels, c.patterns);
    if (!c.orders.empty()) b.orders = c.orders;
    b.effect(b.orders[0], 0, 0, 0x0F, 1);  // speed 1: a row per tick
    for (const FlowEffect& e : c.effects) b.effect(e.pattern, e.row, e.channel, e.command, e.parameter);
    SequencerFixture f(b);
    f.to_first_row();
    EXPECT_EQ(rows_read(f, c.ticks), c.rows);
    if (c.loop_ran_out) {
        EXPECT_EQ(f.p.loop_count, NO_LOOP);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequencer, SequencerFlow, ::testing::ValuesIn(FLOW_CASES),
                         [](const ::testing::TestParamInfo<FlowCase>& p) { return test_name_of(p.param.name); });

TEST(SequencerSpeed, PatternDelayMakesTheRowLastYPlusOneRowsWithEffectsRunning) {
    ModuleBuilder b(1, 1);
    b.add_sample(ramp_sample(100), 200);
    b.put(0, 0, 0, C4, 1, 0x0F, 3);
    b.put(0, 1, 0, 0, 0, 0x0A, 0x10);
    b.effect_a(0, 1, 0, 0x0E, 0xE2);
    SequencerFixture f(b);
    f.to_first_row();
    f.step(3);  // row 1 read now
    EXPECT_EQ(f.ch(0).volume, 200);
    int ticks_to_row2 = 0;
    while (f.row() != 3 && ticks_to_row2 < 100) {
        f.step();
        ++ticks_to_row2;
    }
    EXPECT_EQ(ticks_to_row2, 9);         // 3 rows of speed 3, then row 2 is read
    EXPECT_EQ(f.ch(0).volume, 200 + 4 * 6);  // the slide ran on every non-row tick
}

TEST(SequencerSpeed, SpeedOneReadsARowEveryTickAndRunsNoHandler) {
    ModuleBuilder b(1, 1);
    b.add_sample(ramp_sample(100), 100);
    b.put(0, 0, 0, C4, 1, 0x0F, 1);
    for (int r = 1; r < 64; ++r) b.effect(0, r, 0, 0x0A, 0x10);
    SequencerFixture f(b);
    f.to_first_row();
    for (int t = 1; t <= 10; ++t) {
        f.step();
        EXPECT_EQ(f.row(), t + 1);
        EXPECT_EQ(f.ch(0).volume, 100);
    }
}

TEST(SequencerSpeed, SpeedZeroStopsTheSongAndRereadsTheRowEvery256Ticks) {
    ModuleBuilder b(1, 1);
    b.add_sample(ramp_sample(100), 100);
    b.put(0, 0, 0, C4, 1);
    b.put(0, 1, 0, 0, 0, 0x0F, 0x00);
    b.effect_a(0, 1, 0, 0x0A, 0x01);  // volume down by 4 a tick, from 100
    SequencerFixture f(b);
    f.to_first_row();
    f.step(6);  // row 1 read: speed 0
    EXPECT_EQ(f.p.speed, 0);
    EXPECT_EQ(f.row(), 1);
    int rows = 0;
    for (int t = 0; t < 512; ++t) {
        if (f.p.row_countdown == 1) ++rows;
        f.step();
        EXPECT_EQ(f.row(), 1) << t;
        EXPECT_EQ(f.p.order_pos, 0);
    }
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(f.ch(0).volume, 0);
}

TEST(SequencerSpeed, SpeedAndTempoEffectF) {
    ModuleBuilder b(1, 1);
    b.effect(0, 0, 0, 0x0F, 0x86);  // tempo 134
    b.effect(0, 1, 0, 0x0F, 0x03);
    SequencerFixture f(b);
    f.to_first_row();
    EXPECT_EQ(f.p.pit_count_per_tick, 22'261);
    EXPECT_EQ(f.p.subticks_per_tick, 18);
    f.step(6);
    EXPECT_EQ(f.p.speed, 3);
}

TEST(SequencerSpeed, F20IsATempoForVariant4AndASpeedForVariant3) {
    for (uint8_t variant : {uint8_t(4), uint8_t(3), uint8_t(2), uint8_t(0)}) {
        ModuleBuilder b(1, 1);
        b.variant = variant;
        b.effect(0, 0, 0, 0x0F, 0x20);
        SequencerFixture f(b);
        f.to_first_row();
        const bool speed = variant == 2 || variant == 3;
        EXPECT_EQ(f.p.speed, speed ? 0x20 : 6) << int(variant);
        // Tempo 32 is slower than the 16-bit count holds: played at 46.
        EXPECT_EQ(f.p.pit_count_per_tick, speed ? 0 : 2'983'000 / 46) << int(variant);
    }
}

TEST(SequencerSpeed, ToneportamentoHandlerSurvivesTheRowOutsideVariant4) {
    for (uint8_t variant : {uint8_t(4), uint8_t(0)}) {
        ModuleBuilder b(1, 1);
        b.variant = variant;
        b.add_sample(ramp_sample(100), 64);
        b.put(0, 0, 0, C4, 1);
        b.put(0, 1, 0, C4 + 12, 0, 0x03, 0x04);
        SequencerFixture f(b);
        f.to_first_row();
        f.step(12);  // row 2 read: its cell is empty
        const uint16_t period = f.ch(0).period;
        f.step();
        EXPECT_EQ(f.ch(0).period, variant == 4 ? period : period - 4) << int(variant);
    }
}

TEST(SequencerRetrigger, FiresOnceAtItsTick) {
    struct Case {
        uint8_t command, parameter;
        uint8_t volume_after;  // E9y also restores the instrument's volume
    };
    for (const Case c : {Case{0x11, 2, 10}, Case{0x0E, 0x92, 64}}) {
        ModuleBuilder b(1, 1);
        b.add_sample(ramp_sample(100), 64);
        b.put(0, 0, 0, C4 + 3, 1, 0x0C, 10);
        b.put(0, 1, 0, 0, 0, c.command, c.parameter);
        SequencerFixture f(b);
        f.to_first_row();
        f.step(6);
        ChannelState& ch = f.p.channels[0];
        ch.trigger_offset = NO_TRIGGER;  // consumed by the voice layer
        ch.freq_value = 1;
        f.step();
        EXPECT_EQ(ch.trigger_offset, NO_TRIGGER);
        f.step();
        EXPECT_EQ(ch.trigger_offset, 0u);
        EXPECT_EQ(ch.freq_value, f.freq(C4 + 3));
        EXPECT_EQ(ch.volume, c.volume_after);
        ch.trigger_offset = NO_TRIGGER;
        f.step(3);
        EXPECT_EQ(ch.trigger_offset, NO_TRIGGER);
    }
}

// ---- note handling ----------------------------------------------------------

TEST(NoteHandling, InstrumentAloneSetsVolumeButDoesNotRestart) {
    ModuleBuilder b(1, 1);
    b.add_sample(ramp_sample(100), 64);
    b.add_sample(ramp_sample(50), 128);
    b.put(0, 0, 0, C4, 1);
    b.put(0, 1, 0, 0, 2);
    SequencerFixture f(b);
    f.to_first_row();
    EXPECT_EQ(f.ch(0).sample_end, 100u);
    f.step(6);
    EXPECT_EQ(f.ch(0).instrument, 2);
    EXPECT_EQ(f.ch(0).volume, 128);
    EXPECT_EQ(f.ch(0).sample_end, 100u);  // still the first sample
}

TEST(NoteHandling, NoteAloneRestartsTheLastInstrumentAtTheSavedVolume) {
    ModuleBuilder b(1, 1);
    b.add_sample(ramp_sample(100), 64);
    b.put(0, 0, 0, C4, 1, 0x0C, 20);
    b.put(0, 1, 0, C4 + 1, 0);
    SequencerFixture f(b);
    f.to_first_row();
    f.p.channels[0].trigger_offset = NO_TRIGGER;  // as the voice layer would
    f.step(6);
    EXPECT_EQ(f.ch(0).trigger_offset, 0u);
    EXPECT_EQ(f.ch(0).volume, 20);
    EXPECT_EQ(f.ch(0).period, PERIOD_TABLE[C4 + 1]);
    EXPECT_EQ(f.ch(0).previous_period, PERIOD_TABLE[C4]);
}

TEST(NoteHandling, ChannelWithoutInstrumentUsesRecord256) {
    ModuleBuilder b(1, 1);
    b.put(0, 0, 0, C4, 0);
    std::vector<uint8_t> bytes = b.bytes();
    const uint32_t rec256 = MODULE_INSTRUMENTS + 255 * INSTRUMENT_RECORD_BYTES;
    bytes[rec256 + INSTRUMENT_SAMPLE_END] = 0x40;
    bytes[rec256 + INSTRUMENT_C2_RATE] = 0x12;
    SequencerFixture f(b);
    place_module(f.m, bytes);
    f.to_first_row();
    EXPECT_EQ(f.ch(0).sample_end, 0x40u);
    EXPECT_EQ(f.ch(0).c2_rate, 0x12);
}

TEST(NoteHandling, ToneportamentoWithNeitherNoteNorInstrumentKeepsTheTarget) {
    ModuleBuilder b(1, 1);
    b.add_sample(ramp_sample(100), 64);
    b.put(0, 0, 0, C4, 1);
    b.put(0, 1, 0, C4 - 12, 0, 0x03, 0x08);  // to 856
    b.effect(0, 2, 0, 0x03, 0x00);
    SequencerFixture f(b);
    f.to_first_row();
    f.step(12);
    EXPECT_EQ(f.ch(0).portamento_target, 856);
    const uint16_t before = f.ch(0).period;
    f.step();
    EXPECT_EQ(f.ch(0).period, before + 8);
}

}  // namespace
}  // namespace sg::test
