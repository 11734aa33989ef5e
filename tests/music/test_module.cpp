// The module format: accessors, the layout's size, the summary counts and
// the limits a damaged module breaks.
#include <gtest/gtest.h>

#include <algorithm>

#include "module_builder.h"
#include "music/module.h"

namespace sg::test {
namespace {

ModuleBuilder small_song() {
    ModuleBuilder b(3, 2);
    b.variant = 4;
    b.orders = {1, 0, 1};
    b.pans = {5, 10, 15};
    b.add_sample(std::vector<uint8_t>(100, 1), 192, VOICE_MODE_LOOP, 10, 99, 8280);
    b.instruments.push_back(InstrumentRecord{});  // empty between two samples
    b.samples.push_back({});
    b.add_sample(std::vector<uint8_t>(50, 2), 255);
    b.put(1, 0, 0, 20, 1, 0x0F, 6);
    b.effect(1, 0, 1, 0x0F, 0x86);
    b.put(0, 63, 2, 60, 3, 0x0E, 0xD2);
    b.cell(0, 5, 1).command_a = 0x0D;
    return b;
}

TEST(ModuleImage, FieldsAtTheirOffsets) {
    const std::vector<uint8_t> bytes = small_song().bytes();
    const ModuleImage m(bytes);
    EXPECT_EQ(m.variant(), 4);
    EXPECT_EQ(m.channel_count(), 3);
    EXPECT_EQ(m.pattern_count(), 2);
    EXPECT_EQ(m.order_count(), 3);
    EXPECT_EQ(m.order(0), 1);
    EXPECT_EQ(m.order(3), ORDER_END);
    EXPECT_EQ(m.order(300), ORDER_END);
    EXPECT_EQ(m.initial_pan(2), 15);
    const InstrumentRecord r = m.instrument(1);
    EXPECT_EQ(r.sample_start, 0u);
    EXPECT_EQ(r.sample_end, 100u);
    EXPECT_EQ(r.loop_start, 10u);
    EXPECT_EQ(r.loop_end, 99u);
    EXPECT_EQ(r.default_volume, 192);
    EXPECT_EQ(r.voice_mode, VOICE_MODE_LOOP);
    EXPECT_EQ(r.c2_rate, 8280);
    EXPECT_EQ(m.instrument(2).length(), 0);
    EXPECT_EQ(m.instrument(3).sample_start, 102u);  // one spare byte after sample 1's copy
    // Instrument 0 wraps to record 256 (index 255 in 8 bits).
    EXPECT_EQ(MODULE_INSTRUMENTS + INSTRUMENT_RECORD_BYTES * 255, 0x0FF1u);
    EXPECT_EQ(m.patterns_offset(), 0x1103u + 3);
    const PatternCell c = m.cell(0, 63, 2);
    EXPECT_EQ(c.note, 60);
    EXPECT_EQ(c.instrument, 3);
    EXPECT_EQ(c.command_b, 0x0E);
    EXPECT_EQ(c.parameter_b, 0xD2);
    EXPECT_EQ(m.cell(0, 5, 1).command_a, 0x0D);
    // The cell formula: 0x1103 + k + 6 (p 64 k + r k + ch).
    EXPECT_EQ(bytes[0x1103 + 3 + 6 * (0 * 64 * 3 + 63 * 3 + 2)], 60);
    EXPECT_EQ(bytes[0x1103 + 3 + 6 * (0 * 64 * 3 + 63 * 3 + 2) + 5], 0xD2);
    EXPECT_EQ(m.layout_bytes(), bytes.size());
    EXPECT_EQ(m.sample_data_offset() + 150, bytes.size());
}

TEST(ModuleImage, ReadsPastItsBytesAnswerZero) {
    const std::vector<uint8_t> bytes(0x1000, 0xAB);
    const ModuleImage m(bytes);
    EXPECT_EQ(m.byte(0xFFF), 0xAB);
    EXPECT_EQ(m.byte(0x1000), 0);
    EXPECT_EQ(m.channel_count(), 1);  // header byte reads 0
    const PatternCell c = m.cell(0, 10, 0);
    EXPECT_EQ(c.note, 0);
    EXPECT_EQ(ModuleImage().instrument(5).sample_end, 0u);
}

TEST(ModuleSummary, CountsOfASmallSong) {
    const std::vector<uint8_t> bytes = small_song().bytes();
    const ModuleSummary s = module_summary(ModuleImage(bytes));
    EXPECT_EQ(s.records_with_sample, (std::vector<int>{1, 3}));
    EXPECT_EQ(s.sample_bytes, 150u);
    EXPECT_EQ(s.longest_sample, 100u);
    EXPECT_EQ(s.highest_sample_end, 152u);
    EXPECT_EQ(s.lowest_note, 20);
    EXPECT_EQ(s.highest_note, 60);
    EXPECT_EQ(s.volumes, (std::vector<uint8_t>{192, 255}));
    EXPECT_EQ(s.voice_modes, (std::vector<uint8_t>{0x00, 0x08}));
    EXPECT_EQ(s.columns[1].commands, (std::vector<uint8_t>{0x0E, 0x0F}));
    EXPECT_EQ(s.columns[1].extended, (std::vector<uint8_t>{0x0D}));
    EXPECT_EQ(s.columns[0].commands, (std::vector<uint8_t>{0x0D}));
    EXPECT_TRUE(s.columns[0].breaks_only_to_row_0);
    const std::vector<std::pair<uint8_t, uint8_t>> first = {{0x0F, 6}, {0x0F, 0x86}};
    EXPECT_EQ(s.first_row, first);
    EXPECT_TRUE(module_limit_violations(ModuleImage(bytes)).empty());
}

TEST(ModuleLimits, EachBrokenLimitIsReported) {
    struct Case {
        const char* expect;  // a word of the report
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"channel count", [](std::vector<uint8_t>& b) { b[MODULE_CHANNEL_COUNT] = 0x20; }},
        {"pattern count is 0", [](std::vector<uint8_t>& b) { b[MODULE_PATTERN_COUNT] = 0xFF; }},
        {"size", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"no entry", [](std::vector<uint8_t>& b) { b[MODULE_ORDER_LIST] = 0xFF; }},
        {"past the last pattern", [](std::vector<uint8_t>& b) { b[MODULE_ORDER_LIST + 1] = 2; }},
        {"pan", [](std::vector<uint8_t>& b) { b[MODULE_INITIAL_PAN] = 16; }},
        {"ends before it starts", [](std::vector<uint8_t>& b) { b[MODULE_INSTRUMENTS + 16 * 2 + 6] = 200; }},
        {"note above 77", [](std::vector<uint8_t>& b) { b[0x1103 + 3] = 78; }},
        {"row 64", [](std::vector<uint8_t>& b) {
             b[0x1103 + 3 + 2] = 0x0D;
             b[0x1103 + 3 + 5] = 0x64;
         }},
        {"copied last byte", [](std::vector<uint8_t>& b) { b[MODULE_INSTRUMENTS + 16 * 2 + 6] = 100; }},
        {"loops from", [](std::vector<uint8_t>& b) { b[MODULE_INSTRUMENTS + 3] = 100; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = small_song().bytes();
        c.damage(bytes);
        const auto broken = module_limit_violations(ModuleImage(bytes));
        const bool found = std::any_of(broken.begin(), broken.end(),
                                       [&](const std::string& s) { return s.find(c.expect) != std::string::npos; });
        EXPECT_TRUE(found) << c.expect;
    }
}

}  // namespace
}  // namespace sg::test
