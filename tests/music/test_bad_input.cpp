// Damaged modules: what the player does where the data asks for something
// its tables cannot give. Each case is the nearest harmless behaviour; none
// may read or write outside the player's tables or the module's memory,
// divide by zero or hang.
#include <gtest/gtest.h>

#include "support/quiet_machine.h"
#include "gf1_recorder.h"
#include "module_builder.h"
#include "music/gus.h"
#include "music/music.h"

namespace sg::test {
namespace {

constexpr uint8_t C4 = 25;

ModuleBuilder one_sample_song(int channels = 1, int patterns = 1) {
    ModuleBuilder b(channels, patterns);
    b.add_sample(std::vector<uint8_t>(100, 3), 64);
    return b;
}

TEST(BadInput, NoteBeyondThePeriodTablePlaysAsNoNote) {
    for (uint8_t note : {uint8_t(89), uint8_t(90), uint8_t(200), uint8_t(255)}) {
        ModuleBuilder b = one_sample_song();
        b.put(0, 0, 0, C4, 1);
        b.put(0, 1, 0, note, 1);
        SequencerFixture f(b);
        f.to_first_row();
        f.p.channels[0].trigger_offset = NO_TRIGGER;
        f.step(6);
        EXPECT_EQ(f.ch(0).note, C4) << int(note);
        EXPECT_EQ(f.ch(0).period, PERIOD_TABLE[C4]) << int(note);
        EXPECT_EQ(f.ch(0).trigger_offset, NO_TRIGGER) << int(note);  // the instrument alone was taken
    }
    // Notes 78..88 are in the tables and play (at the table's wrapped pitch).
    ModuleBuilder b = one_sample_song();
    b.put(0, 0, 0, 88, 1);
    SequencerFixture f(b);
    f.to_first_row();
    EXPECT_EQ(f.ch(0).period, 11);
    EXPECT_EQ(f.ch(0).freq_value, f.freq(88));
}

TEST(BadInput, ArpeggioPastTheTableKeepsThePlainNote) {
    ModuleBuilder b = one_sample_song();
    b.put(0, 0, 0, 85, 1, 0x00, 0xF3);  // 85 + 15 = 100 is past entry 90; 85 + 3 = 88 is in it
    SequencerFixture f(b);
    f.to_first_row();
    f.step();
    EXPECT_EQ(f.ch(0).freq_value, f.freq(85));
    f.step();
    EXPECT_EQ(f.ch(0).freq_value, f.freq(88));
}

TEST(BadInput, ArpeggioInBothColumnsWrapsItsPosition) {
    ModuleBuilder b = one_sample_song();
    b.put(0, 0, 0, C4, 1, 0x00, 0x47);
    b.effect_a(0, 0, 0, 0x00, 0x47);
    SequencerFixture f(b);
    f.to_first_row();
    for (int t = 0; t < 5; ++t) {
        f.step();
        EXPECT_LT(f.ch(0).arpeggio_position, 3) << t;
    }
}

TEST(BadInput, AZeroPeriodKeepsThePitch) {
    struct Case {
        const char* name;
        std::function<void(ModuleBuilder&)> song;
        int ticks;
    };
    const Case cases[] = {
        {"tone portamento with an instrument and no note",
         [](ModuleBuilder& b) {
             b.put(0, 0, 0, C4, 1);
             b.put(0, 1, 0, 0, 1, 0x03, 0xFF);  // slides to the target period 0
         },
         12},
        {"tone portamento as a channel's first effect (previous period 0)",
         [](ModuleBuilder& b) { b.put(0, 0, 0, C4, 1, 0x03, 0x10); }, 6},
        {"portamento up onto exactly 0",
         [](ModuleBuilder& b) {
             b.put(0, 0, 0, 72, 1, 0x0F, 0x03);  // period 28
             b.effect(0, 1, 0, 0x01, 14);        // 28 - 14 - 14 = 0
         },
         6},
        {"portamento down wrapping onto 0",
         [](ModuleBuilder& b) {
             b.put(0, 0, 0, 88, 1, 0x0F, 0x02);  // period 11
             b.effect(0, 1, 0, 0x01, 11);        // 0 on the next tick
             b.effect(0, 2, 0, 0x02, 0xFF);
         },
         8},
        {"fine portamento onto 0",
         [](ModuleBuilder& b) {
             b.put(0, 0, 0, 88, 1, 0x0E, 0x1B);  // 11 - 11
         },
         3},
        {"vibrato swinging onto 0",
         [](ModuleBuilder& b) {
             b.put(0, 0, 0, 88, 1, 0x0E, 0x19);  // period 2
             b.effect(0, 1, 0, 0x0E, 0x42);      // square wave
             b.effect(0, 2, 0, 0x04, 0xF1);      // delta (-8 x 1) >> 2 = -2 on the negative half: 0
         },
         20},
    };
    for (const Case& c : cases) {
        ModuleBuilder b = one_sample_song();
        c.song(b);
        SequencerFixture f(b);
        f.to_first_row();
        int zero_periods = f.ch(0).period == 0;
        for (int t = 0; t < c.ticks; ++t) {
            const uint32_t before = f.ch(0).freq_value;
            f.step();
            if (f.ch(0).period == 0) {
                ++zero_periods;
                EXPECT_EQ(f.ch(0).freq_value, before) << c.name << ", tick " << t;
            }
        }
        EXPECT_GT(zero_periods, 0) << c.name;
    }
}

TEST(BadInput, PatternBreakPastRow63GoesToRowZero) {
    ModuleBuilder b(2, 2);
    b.orders = {0, 1};
    b.effect(0, 0, 0, 0x0F, 1);
    b.effect(0, 1, 0, 0x0D, 0x64);  // row 64
    b.effect(1, 2, 0, 0x0D, 0xFF);  // row 165
    SequencerFixture f(b);
    f.to_first_row();
    f.step();
    EXPECT_EQ(f.p.order_pos, 1);
    EXPECT_EQ(f.row(), 0);
    f.step(3);
    EXPECT_EQ(f.p.order_pos, 0);
    EXPECT_EQ(f.row(), 0);
}

TEST(BadInput, OrderPositionsPastTheListWrapToEntryZero) {
    ModuleBuilder b(1, 2);
    b.orders = {1, 0};
    std::vector<uint8_t> bytes = b.bytes();
    bytes[MODULE_ORDER_LIST + 2] = 0xFF;
    for (int i = 3; i < 256; ++i) bytes[MODULE_ORDER_LIST + uint32_t(i)] = 1;  // after the end: not read
    SequencerFixture f(b);
    place_module(f.m, bytes);
    for (uint16_t value : {uint16_t(0x00FF), uint16_t(0x0100), uint16_t(0x1234), uint16_t(0xFFFE)}) {
        f.p.order_pos = value;
        next_order(f.m, f.p);
        EXPECT_EQ(f.p.order_pos, 0) << value;
        EXPECT_EQ(f.p.pattern, 1) << value;
    }
    // Jump B FFh: entry 256 is past the list.
    ModuleBuilder j(1, 1);
    j.orders = {0, 0};
    j.effect(0, 0, 0, 0x0F, 1);
    j.effect(0, 1, 0, 0x0B, 0xFF);
    SequencerFixture g(j);
    g.to_first_row();
    g.step();
    EXPECT_EQ(g.p.order_pos, 0);
    EXPECT_EQ(g.row(), 0);
}

TEST(BadInput, EmptyOrderListPlaysSilenceWithoutHanging) {
    ModuleBuilder b = one_sample_song();
    b.orders = {};
    b.put(0, 0, 0, C4, 1);
    SequencerFixture f(b);
    EXPECT_EQ(f.p.order_pos, 0);
    for (int t = 0; t < 600; ++t) f.step();
    EXPECT_EQ(f.ch(0).trigger_offset, NO_TRIGGER);
    EXPECT_EQ(f.ch(0).note, 0);
}

TEST(BadInput, PatternTheModuleDoesNotHoldPlaysEmptyRows) {
    ModuleBuilder b = one_sample_song(1, 1);
    b.orders = {0, 7};
    b.effect(0, 0, 0, 0x0F, 1);
    std::vector<uint8_t> bytes = b.bytes();
    SequencerFixture f(b);
    f.to_first_row();
    f.step(63);
    EXPECT_EQ(f.p.pattern, 7);
    // The bytes where pattern 7 would lie are the sample's; none of them
    // reaches the channel.
    for (int t = 0; t < 64; ++t) {
        f.step();
        EXPECT_EQ(f.ch(0).instrument, 0);
    }
}

TEST(BadInput, CellsPastTheModuleAreaReadAsEmpty) {
    // 32 channels x 12 patterns: pattern 11 lies past the 128 KB area.
    ModuleBuilder b(32, 12);
    b.add_sample(std::vector<uint8_t>(10, 1), 64);
    b.orders = {11};
    std::vector<uint8_t> bytes = b.bytes();
    const uint32_t area = pc::Machine::paragraph_linear(MODULE_AREA_PARAGRAPH);
    pc::Machine m(::sg::test_support::quiet_machine());
    place_module(m, bytes);
    // What lies after the area (work buffer 0x46BF) is not module data.
    const uint32_t pattern11 = ModuleImage(bytes).patterns_offset() + 11 * 384 * 32;
    ASSERT_GT(pattern11, MODULE_AREA_BYTES);
    for (uint32_t i = 0; i < 6 * 32; ++i) m.write8(area + pattern11 + i, uint8_t(i % 6 == 0 ? C4 : 1));
    const ModuleImage image = ModuleImage::in_memory(m, MODULE_AREA_SEGMENT);
    const PatternCell c = image.cell(11, 0, 0);
    EXPECT_EQ(c.note, 0);
    EXPECT_EQ(c.instrument, 0);
    EXPECT_EQ(image.cell(0, 0, 0).note, 0);
    EXPECT_EQ(image.bytes().size(), MODULE_AREA_BYTES);
}

TEST(BadInput, ChannelCountZeroAndAbove32) {
    for (uint8_t header : {uint8_t(0xFF), uint8_t(0x20), uint8_t(0x3F), uint8_t(0xFE)}) {
        ModuleBuilder b(1, 1);
        std::vector<uint8_t> bytes = b.bytes();
        bytes[MODULE_CHANNEL_COUNT] = header;
        bytes.resize(bytes.size() + 384u * 256u, 0x11);  // cells of effect 11h for the wide rows
        pc::Machine m(::sg::test_support::quiet_machine());
        ModulePlayer p;
        place_module(m, bytes);
        EXPECT_EQ(music_command(m, p, MUSIC_LOAD_MODULE, MODULE_AREA_SEGMENT).result, MUSIC_DONE);
        EXPECT_EQ(p.channel_count, uint8_t(header + 1));
        music_start(m, p);
        const uint64_t end = m.now() + pc::PIT_INPUT_HZ * 3;
        while (m.now() < end) music_get_position(m, p);
        EXPECT_GT(p.tick_count, 100u);
        if (header == 0xFF) {
            EXPECT_EQ(music_get_position(m, p) & 0xFF, 0);
        } else {
            EXPECT_LT(music_get_position(m, p) & 0xFF, 64);
        }
        music_stop(m, p);
    }
}

TEST(BadInput, SamplesPastTheStagingAreaAreNotUploaded) {
    ModuleBuilder b(1, 1);
    b.add_sample(std::vector<uint8_t>(1000, 7), 64);
    std::vector<uint8_t> bytes = b.bytes();
    // Record 2..256 claim 65,535 bytes each: far more than memory holds.
    for (int n = 2; n <= 256; ++n) {
        const uint32_t at = MODULE_INSTRUMENTS + INSTRUMENT_RECORD_BYTES * uint32_t(n - 1);
        const uint32_t start = 0x10000u * uint32_t(n % 16);
        bytes[at + INSTRUMENT_SAMPLE_START] = uint8_t(start);
        bytes[at + INSTRUMENT_SAMPLE_START + 1] = uint8_t(start >> 8);
        bytes[at + INSTRUMENT_SAMPLE_START + 2] = uint8_t(start >> 16);
        const uint32_t end = start + 0xFFFF;
        bytes[at + INSTRUMENT_SAMPLE_END] = uint8_t(end);
        bytes[at + INSTRUMENT_SAMPLE_END + 1] = uint8_t(end >> 8);
        bytes[at + INSTRUMENT_SAMPLE_END + 2] = uint8_t(end >> 16);
    }
    pc::Machine m(::sg::test_support::quiet_machine());
    ModulePlayer p;
    place_module(m, bytes);
    Gf1Recorder rec(m);
    music_command(m, p, MUSIC_LOAD_MODULE, MODULE_AREA_SEGMENT);
    size_t dram_bytes = 0;
    for (const auto& a : rec.raw())
        if (a.write && a.port == p.gus_base + pc::GF1_PORT_DRAM_IO) ++dram_bytes;
    // Record 1 and its copied byte, then as many 65,535-byte records as fit
    // in the 458,752 bytes from the module area's start to the staging end.
    const uint32_t room = (pc::PROGRAM_END_PARAGRAPH - MODULE_AREA_PARAGRAPH) * 16u;
    const uint32_t first = ModuleImage(bytes).sample_data_offset() + 1000;
    const size_t fitting = (room - first) / 0xFFFF;
    EXPECT_EQ(dram_bytes, 1001 + fitting * 0x10000);
}

TEST(BadInput, ModuleSwappedUnderAPlayingSongEndsItsPatternCleanly) {
    ModuleBuilder wide(10, 1);
    wide.effect(0, 0, 0, 0x0F, 1);
    ModuleBuilder narrow(7, 1);
    narrow.effect(0, 0, 0, 0x0F, 1);
    SequencerFixture f(wide);
    f.to_first_row();
    f.step(20);
    place_module(f.m, narrow.bytes());
    f.p.channel_count = 7;  // as code 20h sets it, with no stop and start
    for (int t = 0; t < 200; ++t) {
        f.step();
        EXPECT_LT(f.p.row_offset, 384 * 7) << t;
    }
}

}  // namespace
}  // namespace sg::test
