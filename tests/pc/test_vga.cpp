// CPU access to video memory and the VGA's registers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "pc/vga_registers.h"
#include "support/quiet_machine.h"
#include "support/test_name.h"
#include "vga_fixture.h"

namespace sg::pc::test {
namespace {

using VgaMemory = VgaTest;

TEST_F(VgaMemory, Chain4PutsAddressAOnPlaneAAnd3AtOffsetAWithoutItsLowBits) {
    set_mode(0x13);
    const uint16_t addresses[] = {0, 1, 2, 3, 4, 321, 64002, 65535};
    for (uint16_t a : addresses) m.write8(0xA0000 + a, uint8_t(a * 7 + 1));
    for (uint16_t a : addresses) {
        EXPECT_EQ(vga().plane_byte(a & 3, uint16_t(a & ~3)), uint8_t(a * 7 + 1)) << a;
        EXPECT_EQ(m.read8(0xA0000 + a), uint8_t(a * 7 + 1)) << a;
    }
    // Unchained, the same bytes sit at every fourth planar offset.
    seq(0x04, 0x06);
    gc(0x04, 1);  // read map select: plane 1
    EXPECT_EQ(m.read8(0xA0000 + 320), uint8_t(321 * 7 + 1));
    EXPECT_EQ(m.read8(0xA0000 + 321), 0);
}

TEST_F(VgaMemory, MapMaskSelectsThePlanesAPlanarWriteReaches) {
    set_mode(0x12);
    seq(0x02, 0x05);  // planes 0 and 2
    m.write8(0xA0000 + 100, 0x5A);
    EXPECT_EQ(vga().plane_byte(0, 100), 0x5A);
    EXPECT_EQ(vga().plane_byte(1, 100), 0x00);
    EXPECT_EQ(vga().plane_byte(2, 100), 0x5A);
    EXPECT_EQ(vga().plane_byte(3, 100), 0x00);
}

// Write mode 0 with the latches loaded from offset 0 (planes 0..3 hold
// 11h, 22h, 44h, 88h) and the result written to offset 1.
struct WriteMode0Case {
    const char* what;
    uint8_t enable_set_reset, set_reset, rotate_function, bit_mask, cpu;
    std::array<uint8_t, 4> expected;
};

class WriteMode0 : public VgaTest, public ::testing::WithParamInterface<WriteMode0Case> {};

TEST_P(WriteMode0, CombinesCpuByteSetResetLatchesAndBitMask) {
    const WriteMode0Case& c = GetParam();
    set_mode(0x12);
    for (int p = 0; p < 4; ++p) {
        seq(0x02, uint8_t(1 << p));
        m.write8(0xA0000, uint8_t(0x11 << p));
    }
    seq(0x02, 0x0F);
    (void)m.read8(0xA0000);  // latches := offset 0
    gc(0x01, c.enable_set_reset);
    gc(0x00, c.set_reset);
    gc(0x03, c.rotate_function);
    gc(0x08, c.bit_mask);
    m.write8(0xA0001, c.cpu);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(vga().plane_byte(p, 1), c.expected[p]) << c.what << " plane " << p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteMode0,
    ::testing::Values(
        WriteMode0Case{"plain", 0x0, 0x0, 0x00, 0xFF, 0xC3, {0xC3, 0xC3, 0xC3, 0xC3}},
        WriteMode0Case{"rotate 4", 0x0, 0x0, 0x04, 0xFF, 0xC3, {0x3C, 0x3C, 0x3C, 0x3C}},
        WriteMode0Case{"set/reset planes 0, 3", 0x9, 0x1, 0x00, 0xFF, 0xC3, {0xFF, 0xC3, 0xC3, 0x00}},
        WriteMode0Case{"AND latches", 0x0, 0x0, 0x08, 0xFF, 0xF0, {0x10, 0x20, 0x40, 0x80}},
        WriteMode0Case{"OR latches", 0x0, 0x0, 0x10, 0xFF, 0x01, {0x11, 0x23, 0x45, 0x89}},
        WriteMode0Case{"XOR latches", 0x0, 0x0, 0x18, 0xFF, 0xFF, {0xEE, 0xDD, 0xBB, 0x77}},
        WriteMode0Case{"bit mask keeps latch bits", 0x0, 0x0, 0x00, 0x0F, 0xFF, {0x1F, 0x2F, 0x4F, 0x8F}}),
    [](const auto& param_info) { return ::sg::test_support::test_name_of(param_info.param.what); });

TEST_F(VgaMemory, ReadMapSelectChoosesThePlaneAndEveryReadLoadsTheLatches) {
    set_mode(0x12);
    for (int p = 0; p < 4; ++p) {
        seq(0x02, uint8_t(1 << p));
        m.write8(0xA0000 + 7, uint8_t(0xA0 + p));
    }
    for (int p = 0; p < 4; ++p) {
        gc(0x04, uint8_t(p));
        EXPECT_EQ(m.read8(0xA0000 + 7), uint8_t(0xA0 + p));
    }
    // Write mode 1 stores the latches: a four-plane copy in one byte move.
    seq(0x02, 0x0F);
    gc(0x05, 0x01);
    m.write8(0xA0000 + 9, 0x00);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(vga().plane_byte(p, 9), uint8_t(0xA0 + p));
}

TEST_F(VgaMemory, TextModeIsOddEvenAtB8000AndTheA0000WindowIsClosed) {
    set_mode(0x03);
    m.write8(0xB8000 + 2 * 81, 'Q');
    m.write8(0xB8000 + 2 * 81 + 1, 0x1E);
    EXPECT_EQ(vga().plane_byte(0, 2 * 81), 'Q');
    EXPECT_EQ(vga().plane_byte(1, 2 * 81), 0x1E);
    EXPECT_EQ(m.read8(0xB8000 + 2 * 81), 'Q');
    EXPECT_EQ(m.read8(0xB8000 + 2 * 81 + 1), 0x1E);
    EXPECT_EQ(vga().text_row(1).substr(0, 2), " Q");
    m.write8(0xA0000, 0x55);
    EXPECT_EQ(m.read8(0xA0000), 0xFF);
    // The character set in plane 2 is out of reach of text writes (map mask 3).
    const uint8_t glyph_row = vga().plane_byte(2, 32 * 'Q' + 5);
    m.write8(0xB8000 + 32 * 'Q' + 4, 0);
    EXPECT_EQ(vga().plane_byte(2, 32 * 'Q' + 5), glyph_row);
}

// The bulk path must leave memory exactly as the same bytes written one by
// one would.
struct BulkCase {
    const char* what;
    uint8_t mode;
    uint8_t memory_mode;  // sequencer 04h after the mode set
    uint8_t map_mask;
    uint8_t bit_mask;
    uint32_t start = 1234;  // window offset of the first byte
    uint32_t count = 40'000;
};

class BulkWrite : public ::testing::TestWithParam<BulkCase> {};

TEST_P(BulkWrite, EqualsByteWrites) {
    const BulkCase& c = GetParam();
    Machine bulk(::sg::test_support::quiet_machine());
    Machine bytes(::sg::test_support::quiet_machine());
    std::vector<uint8_t> data(c.count);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + (i >> 8));
    for (Machine* mm : {&bulk, &bytes}) {
        Regs r;
        r.set_ax(c.mode);
        mm->int86(0x10, r);
        mm->out8(vga_port::SEQUENCER_INDEX, vga_reg::SEQ_MEMORY_MODE);
        mm->out8(vga_port::SEQUENCER_DATA, c.memory_mode);
        // Every plane filled first, so that a write into the wrong lanes shows.
        mm->out8(vga_port::SEQUENCER_INDEX, vga_reg::SEQ_MAP_MASK);
        mm->out8(vga_port::SEQUENCER_DATA, 0x0F);
        mm->out8(vga_port::GRAPHICS_INDEX, vga_reg::GC_BIT_MASK);
        mm->out8(vga_port::GRAPHICS_DATA, c.bit_mask);
        for (uint32_t i = 0; i < 4000; ++i) mm->write8(0xA0000 + 30'000 + i, uint8_t(i));
        mm->out8(vga_port::SEQUENCER_INDEX, vga_reg::SEQ_MAP_MASK);
        mm->out8(vga_port::SEQUENCER_DATA, c.map_mask);
        (void)mm->read8(0xA0000 + 30'001);
    }
    bulk.write_block(0xA0000 + c.start, data);
    for (size_t i = 0; i < data.size(); ++i) bytes.write8(0xA0000 + c.start + uint32_t(i), data[i]);
    const auto a = bulk.vga().memory();
    const auto b = bytes.vga().memory();
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << c.what;
    std::vector<uint8_t> back(data.size());
    bulk.read_block(0xA0000 + c.start, back);
    for (size_t i = 0; i < back.size(); ++i) ASSERT_EQ(back[i], bytes.read8(0xA0000 + c.start + uint32_t(i))) << i;
}

INSTANTIATE_TEST_SUITE_P(Modes, BulkWrite,
                         ::testing::Values(BulkCase{"chain-4", 0x13, 0x0E, 0x0F, 0xFF},
                                           BulkCase{"chain-4, planes 1 and 2", 0x13, 0x0E, 0x06, 0xFF},
                                           BulkCase{"unchained, one plane", 0x13, 0x06, 0x04, 0xFF},
                                           BulkCase{"unchained, three planes", 0x13, 0x06, 0x0B, 0xFF},
                                           BulkCase{"unchained, one plane, ragged end", 0x13, 0x06, 0x08, 0xFF, 29'001, 3'013},
                                           BulkCase{"unchained, all planes, short", 0x13, 0x06, 0x0F, 0xFF, 65'530, 5},
                                           BulkCase{"planar with bit mask", 0x12, 0x06, 0x0F, 0x3C}),
                         [](const auto& param_info) { return ::sg::test_support::test_name_of(param_info.param.what); });

using VgaRegisters = VgaTest;

TEST_F(VgaRegisters, DacTakesSixBitsAndStepsThroughRedGreenBlue) {
    m.out8(vga_port::DAC_WRITE_INDEX, 10);
    const uint8_t written[] = {0xFF, 0x40, 0x3F, 1, 2, 3};
    for (uint8_t v : written) m.out8(vga_port::DAC_DATA, v);
    EXPECT_EQ(vga().dac(10), (std::array<uint8_t, 3>{0x3F, 0x00, 0x3F}));
    EXPECT_EQ(vga().dac(11), (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(m.in8(vga_port::DAC_WRITE_INDEX), 12);
    m.out8(vga_port::DAC_READ_INDEX, 10);
    EXPECT_EQ(m.in8(vga_port::DAC_STATE), VGA_DAC_STATE_READING);
    const uint8_t expected[] = {0x3F, 0x00, 0x3F, 1, 2, 3};
    for (uint8_t v : expected) EXPECT_EQ(m.in8(vga_port::DAC_DATA), v);
}

TEST_F(VgaRegisters, AttributeFlipFlopAlternatesAndInputStatusReadResetsIt) {
    m.in8(vga_port::INPUT_STATUS_1);
    m.out8(vga_port::ATTRIBUTE_ADDRESS_DATA, vga_reg::AC_PALETTE_ADDRESS_SOURCE | 0x05);  // index 5, palette locked
    m.out8(vga_port::ATTRIBUTE_ADDRESS_DATA, 0x2A);         // data
    EXPECT_EQ(vga().attribute(5), 0x2A);
    m.out8(vga_port::ATTRIBUTE_ADDRESS_DATA, vga_reg::AC_PALETTE_ADDRESS_SOURCE | 0x06);  // an index again
    m.in8(vga_port::INPUT_STATUS_1);
    m.out8(vga_port::ATTRIBUTE_ADDRESS_DATA, vga_reg::AC_PALETTE_ADDRESS_SOURCE | 0x07);  // the read put the flip-flop back to index
    m.out8(vga_port::ATTRIBUTE_ADDRESS_DATA, 0x11);
    EXPECT_EQ(vga().attribute(7), 0x11);
    EXPECT_EQ(vga().attribute(6), 0x14);  // untouched BIOS value
    m.out8(vga_port::ATTRIBUTE_ADDRESS_DATA, vga_reg::AC_PALETTE_ADDRESS_SOURCE | 0x07);
    EXPECT_EQ(m.in8(vga_port::ATTRIBUTE_DATA_READ), 0x11);
}

TEST_F(VgaRegisters, MiscellaneousOutputReadsBackAt3CChAndMovesTheCrtc) {
    m.out8(vga_port::MISC_OUTPUT_WRITE, 0xE3);
    EXPECT_EQ(m.in8(vga_port::MISC_OUTPUT_READ), 0xE3);
    crtc(0x0C, 0x12);
    EXPECT_EQ(vga().crtc(0x0C), 0x12);
    m.out8(vga_port::MISC_OUTPUT_WRITE, 0xE2);  // monochrome addressing: 3D4h no longer answers
    crtc(0x0C, 0x34);
    EXPECT_EQ(vga().crtc(0x0C), 0x12);
    m.out8(vga_port::CRTC_INDEX_MONO, vga_reg::CRTC_START_ADDRESS_HIGH);
    m.out8(vga_port::CRTC_DATA_MONO, 0x56);
    EXPECT_EQ(vga().crtc(0x0C), 0x56);
}

TEST_F(VgaRegisters, ProtectBitKeepsTheTimingRegistersButNotLineCompareBit8) {
    set_mode(0x13);  // CRTC 11h = 8Eh
    crtc(0x06, 0x00);
    EXPECT_EQ(vga().crtc(0x06), 0xBF);
    crtc(0x07, 0x00);
    EXPECT_EQ(vga().crtc(0x07), 0x1F & ~0x10);
}

// Retrace timing on the virtual clock: start times and lengths of the
// vertical retraces over about a second.
struct RetraceCase {
    uint8_t mode;
    double hz;
    uint32_t total_lines;
    uint32_t retrace_lines;
};

class RetraceTiming : public VgaTest, public ::testing::WithParamInterface<RetraceCase> {};

TEST_P(RetraceTiming, InputStatusBit3FollowsTheModesFrame) {
    const RetraceCase& c = GetParam();
    set_mode(c.mode);
    std::vector<uint64_t> starts, ends;
    bool in = (m.in8(vga_port::INPUT_STATUS_1) & VGA_STATUS_VERTICAL_RETRACE) != 0;
    while (starts.size() < 60) {
        const bool now_in = (m.in8(vga_port::INPUT_STATUS_1) & VGA_STATUS_VERTICAL_RETRACE) != 0;
        if (now_in && !in) starts.push_back(m.now());
        if (!now_in && in && !starts.empty()) ends.push_back(m.now());
        in = now_in;
    }
    const double frame = double(starts.back() - starts.front()) / double(starts.size() - 1);
    EXPECT_NEAR(double(PIT_INPUT_HZ) / frame, c.hz, 0.01);
    const double line = frame / c.total_lines;
    for (size_t i = 0; i + 1 < ends.size(); ++i)
        EXPECT_NEAR(double(ends[i] - starts[i]), c.retrace_lines * line, 1.5) << i;
    EXPECT_NEAR(vga().timing().refresh_hz(), c.hz, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Modes, RetraceTiming,
                         ::testing::Values(RetraceCase{0x13, 70.086, 449, 2}, RetraceCase{0x03, 70.087, 449, 2},
                                           RetraceCase{0x12, 59.94, 525, 2}),
                         [](const auto& param_info) { return "mode" + std::to_string(param_info.param.mode); });

TEST_F(VgaRegisters, RetraceSitsOnLines412And413AndBlankingFromLine400) {
    set_mode(0x13);
    int retrace_reads = 0;
    const uint64_t end = m.now() + 2 * PIT_INPUT_HZ / 70;  // two frames
    while (m.now() < end) {
        const uint8_t status = m.in8(vga_port::INPUT_STATUS_1);
        const uint32_t line = vga().scan_line_at(m.now());
        // The status was read a port access earlier than now: skip the edges.
        if (line == 412 || line == 414 || line == 400 || line == 0) continue;
        EXPECT_EQ((status & 8) != 0, line >= 412 && line < 414) << line;
        retrace_reads += (status & 8) != 0;
        if (line > 400) {
            EXPECT_TRUE(status & 1) << line;
        }
    }
    EXPECT_GT(retrace_reads, 150);  // line 413 of two retraces, a read every 0.3 us
}

TEST_F(VgaRegisters, StartAddressIsLatchedAtTheStartOfVerticalRetrace) {
    set_mode(0x13);
    pass_retraces();
    while (m.in8(vga_port::INPUT_STATUS_1) & VGA_STATUS_VERTICAL_RETRACE) {  // out of the retrace that pass_retraces ended in
    }
    crtc(0x0C, 0x7D);
    crtc(0x0D, 0x00);
    EXPECT_EQ(vga().start_address(), 0x7D00);
    EXPECT_EQ(vga().displayed_start(), 0);
    m.cpu_spend(100'000);  // 1 ms: still the same frame
    EXPECT_EQ(vga().displayed_start(), 0);
    while (!(m.in8(vga_port::INPUT_STATUS_1) & VGA_STATUS_VERTICAL_RETRACE)) {
    }
    EXPECT_EQ(vga().displayed_start(), 0x7D00);
}

TEST_F(VgaRegisters, AModeChangeKeepsTheCrtcsPlaceInTheFrame) {
    set_mode(0x13);
    pass_retraces();
    m.cpu_spend(2'000'000);  // well into a frame
    const uint64_t t0 = m.now();
    const uint32_t before = vga().scan_line_at(t0);
    set_mode(0x12);
    // Lines of 31.78 us in both modes; the mode set takes time of its own.
    const double lines_spent = double(m.now() - t0) * 25'175'000.0 / 800.0 / double(PIT_INPUT_HZ);
    EXPECT_NEAR(double(vga().scan_line_at(m.now())), double(before) + lines_spent, 1.5);
    EXPECT_EQ(vga().timing().total_lines, 525u);
}

}  // namespace
}  // namespace sg::pc::test
