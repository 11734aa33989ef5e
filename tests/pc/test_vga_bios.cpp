// The video BIOS (INT 10h) and the VESA BIOS extension (INT 10h AH = 4Fh).
#include <gtest/gtest.h>

#include <string>

#include "support/quiet_machine.h"
#include "support/test_name.h"
#include "vga_fixture.h"

namespace sg::pc::test {
namespace {

using VideoBios = VgaTest;

TEST_F(VideoBios, Mode13hRegistersAreTheBiossValues) {
    set_mode(0x13);
    EXPECT_EQ(vga().crtc(0x09), 0x41);
    EXPECT_EQ(vga().crtc(0x14), 0x40);
    EXPECT_EQ(vga().crtc(0x17), 0xA3);
    EXPECT_EQ(vga().crtc(0x13), 0x28);
    EXPECT_EQ(vga().misc_output(), 0x63);
    EXPECT_EQ(vga().sequencer(0x04), 0x0E);
    EXPECT_EQ(vga().attribute(0x10), 0x41);
    EXPECT_EQ(vga().bios_mode(), 0x13);
    EXPECT_EQ(m.read8(0x449), 0x13);
    EXPECT_EQ(int10(0x0F00).al(), 0x13);
    EXPECT_EQ(int10(0x0F00).ah(), 40);
}

TEST_F(VideoBios, Mode12hAttributePaletteMapsColours8To11OntoDac56To59) {
    set_mode(0x12);
    const uint8_t expected[16] = {0, 1, 2, 3, 4, 5, 0x14, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vga().attribute(i), expected[i]) << i;
    EXPECT_EQ(vga().misc_output() >> 6, 3);  // 480-line polarity
    EXPECT_EQ(vga().timing().total_lines, 525u);
}

TEST_F(VideoBios, ModeSetClearsMemoryUnlessAlBit7IsSet) {
    set_mode(0x13);
    m.write8(0xA0000 + 1000, 0x77);
    set_mode(0x13);
    EXPECT_EQ(m.read8(0xA0000 + 1000), 0x00);
    m.write8(0xA0000 + 1000, 0x77);
    int10(0x0093);
    EXPECT_EQ(m.read8(0xA0000 + 1000), 0x77);
    EXPECT_EQ(int10(0x0F00).al(), 0x13);
}

TEST_F(VideoBios, UnknownModeChangesNothing) {
    set_mode(0x13);
    m.write8(0xA0000, 9);
    set_mode(0x6A);
    EXPECT_EQ(vga().bios_mode(), 0x13);
    EXPECT_EQ(m.read8(0xA0000), 9);
}

TEST_F(VideoBios, DefaultPalettesAreLoadedWithTheMode) {
    set_mode(0x03);
    EXPECT_EQ(vga().dac(0x14), (std::array<uint8_t, 3>{42, 21, 0}));  // brown
    EXPECT_EQ(vga().dac(0x3F), (std::array<uint8_t, 3>{63, 63, 63}));
    set_mode(0x13);
    EXPECT_EQ(vga().dac(6), (std::array<uint8_t, 3>{42, 21, 0}));
    EXPECT_EQ(vga().dac(31), (std::array<uint8_t, 3>{63, 63, 63}));
    EXPECT_EQ(vga().dac(32), (std::array<uint8_t, 3>{0, 0, 63}));
    EXPECT_EQ(vga().dac(40), (std::array<uint8_t, 3>{63, 0, 0}));
    EXPECT_EQ(vga().dac(255), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(VideoBios, CursorAndTeletype) {
    set_mode(0x03);
    int10(0x0200, 0, 0, 0x0A14);  // row 10, column 20
    Regs r = int10(0x0300);
    EXPECT_EQ(r.dh(), 10);
    EXPECT_EQ(r.dl(), 20);
    EXPECT_EQ(vga().crtc(0x0E) << 8 | vga().crtc(0x0F), 10 * 80 + 20);
    for (char c : std::string("Hi\r\n!")) int10(uint16_t(0x0E00 | uint8_t(c)));
    EXPECT_EQ(vga().text_row(10).substr(20, 2), "Hi");
    EXPECT_EQ(vga().text_row(11).substr(0, 1), "!");
    r = int10(0x0300);
    EXPECT_EQ(r.dh(), 11);
    EXPECT_EQ(r.dl(), 1);
}

TEST_F(VideoBios, TeletypeScrollsAtTheBottomAndKeepsTheCharacterSet) {
    set_mode(0x03);
    const uint8_t glyph = vga().plane_byte(2, 32 * 'A' + 6);
    for (int line = 0; line < 30; ++line) {
        for (char c : "line " + std::to_string(line)) vga().tty_write(uint8_t(c));
        vga().tty_write('\r');
        vga().tty_write('\n');
    }
    EXPECT_EQ(vga().text_row(0).substr(0, 7), "line 6 ");
    EXPECT_EQ(vga().text_row(23).substr(0, 7), "line 29");
    EXPECT_EQ(vga().text_row(24), std::string(80, ' '));
    EXPECT_EQ(vga().plane_byte(2, 32 * 'A' + 6), glyph);
    EXPECT_EQ(vga().plane_byte(1, 0), 0x07);
}

using VesaBios = VgaTest;

TEST_F(VesaBios, ControllerInformationIsVersion12WithItsModeList) {
    const uint32_t block = 0x20000;
    Regs r;
    r.set_ax(0x4F00);
    r.es = 0x2000;
    r.set_di(0);
    m.int86(0x10, r);
    EXPECT_EQ(r.ax(), 0x004F);
    EXPECT_EQ(m.read8(block + 0), 'V');
    EXPECT_EQ(m.read8(block + 3), 'A');
    EXPECT_EQ(m.read16(block + 4), 0x0102);
    const uint32_t list = uint32_t(m.read16(block + 16)) * 16 + m.read16(block + 14);
    EXPECT_EQ(m.read16(list), 0x101);
    EXPECT_EQ(m.read16(list + 2), 0xFFFF);
    EXPECT_GE(m.read16(block + 18), 8);  // at least 512 KB
}

TEST_F(VesaBios, Mode101InformationAndUnknownModes) {
    const uint32_t block = 0x20000;
    Regs r;
    r.set_ax(0x4F01);
    r.set_cx(0x101);
    r.es = 0x2000;
    m.int86(0x10, r);
    EXPECT_EQ(r.ax(), 0x004F);
    EXPECT_EQ(m.read16(block + 0), 0x1B);
    EXPECT_EQ(m.read8(block + 2), 0x07);
    EXPECT_EQ(m.read16(block + 4), 64);
    EXPECT_EQ(m.read16(block + 6), 64);
    EXPECT_EQ(m.read16(block + 8), 0xA000);
    EXPECT_EQ(m.read16(block + 0x10), 640);
    EXPECT_EQ(m.read16(block + 0x12), 640);
    EXPECT_EQ(m.read16(block + 0x14), 480);
    EXPECT_EQ(m.read8(block + 0x19), 8);
    // The window function pointer does what 4F05h does.
    const FarPtr window{m.read16(block + 0x0C), m.read16(block + 0x0E)};
    Regs w;
    w.set_bx(0x0000);
    w.set_dx(3);
    m.far_call(window, w);
    EXPECT_EQ(vga().vesa_window_base(), 3u * 65536);

    for (uint16_t mode : {uint16_t(0x100), uint16_t(0x103), uint16_t(0x013)}) {
        Regs u;
        u.set_ax(0x4F01);
        u.set_cx(mode);
        u.es = 0x2000;
        m.int86(0x10, u);
        EXPECT_EQ(u.ax(), 0x014F) << mode;
    }
}

TEST_F(VesaBios, SetModeAndWindowPosition) {
    EXPECT_EQ(int10(0x4F02, 0x101).ax(), 0x004F);
    EXPECT_EQ(vga().vesa_mode(), 0x101);
    EXPECT_EQ(int10(0x4F03).bx(), 0x101);
    EXPECT_EQ(int10(0x4F05, 0x0000, 0, 2).ax(), 0x004F);
    EXPECT_EQ(int10(0x4F05, 0x0100).dx(), 2);
    m.write8(0xA0000 + 5, 0x42);
    EXPECT_EQ(vga().memory()[2 * 65536 + 5], 0x42);
    EXPECT_EQ(m.read8(0xA0000 + 5), 0x42);
    EXPECT_EQ(int10(0x4F05, 0x0001, 0, 0).ax(), 0x014F);  // no window B
    // Bit 15 keeps the frame buffer; a standard mode through 4F02h leaves VESA.
    EXPECT_EQ(int10(0x4F02, 0x8101).ax(), 0x004F);
    EXPECT_EQ(vga().memory()[2 * 65536 + 5], 0x42);
    EXPECT_EQ(int10(0x4F02, 0x101).ax(), 0x004F);
    EXPECT_EQ(vga().memory()[2 * 65536 + 5], 0x00);
    EXPECT_EQ(int10(0x4F02, 0x0003).ax(), 0x004F);
    EXPECT_EQ(vga().vesa_mode(), 0);
    EXPECT_EQ(vga().bios_mode(), 0x03);
    EXPECT_EQ(int10(0x4F02, 0x0107).ax(), 0x014F);
    EXPECT_EQ(int10(0x4F09).ax(), 0x014F);
}

TEST(VesaBiosGranularity, WindowMovesInGranularityUnits) {
    MachineSettings s = ::sg::test_support::quiet_machine();
    s.vesa_granularity_kb = 4;
    Machine m(s);
    Regs r;
    r.set_ax(0x4F02);
    r.set_bx(0x101);
    m.int86(0x10, r);
    r.set_ax(0x4F05);
    r.set_bx(0);
    r.set_dx(16);
    m.int86(0x10, r);
    EXPECT_EQ(m.vga().vesa_window_base(), 65536u);
    r.set_ax(0x4F05);
    r.set_dx(17);
    m.int86(0x10, r);
    m.write8(0xA0000, 0x99);
    EXPECT_EQ(m.vga().memory()[65536 + 4096], 0x99);
}

// How each kind of BIOS answers the calls a probe makes.
struct KindCase {
    VesaKind kind;
    uint16_t ax_4f00;
    bool signature;
    uint16_t ax_4f01;
    uint16_t attributes;
    uint8_t window_a;
    uint16_t ax_4f02;
};

class VesaKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(VesaKinds, AnswerAsThatCardWould) {
    const KindCase& c = GetParam();
    MachineSettings s = ::sg::test_support::quiet_machine();
    s.vesa = c.kind;
    Machine m(s);
    const uint32_t block = 0x20000;
    for (uint32_t i = 0; i < 256; ++i) m.write8(block + i, 0xCC);
    Regs r;
    r.set_ax(0x4F00);
    r.es = 0x2000;
    m.int86(0x10, r);
    EXPECT_EQ(r.ax(), c.ax_4f00);
    EXPECT_EQ(m.read8(block) == 'V' && m.read8(block + 1) == 'E' && m.read8(block + 2) == 'S' &&
                  m.read8(block + 3) == 'A',
              c.signature);
    r.set_ax(0x4F01);
    r.set_cx(0x101);
    m.int86(0x10, r);
    EXPECT_EQ(r.ax(), c.ax_4f01);
    if (c.ax_4f01 == 0x004F) {
        EXPECT_EQ(m.read16(block), c.attributes);
        EXPECT_EQ(m.read8(block + 2), c.window_a);
    }
    r.set_ax(0x4F02);
    r.set_bx(0x101);
    m.int86(0x10, r);
    EXPECT_EQ(r.ax(), c.ax_4f02);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, VesaKinds,
    ::testing::Values(KindCase{VesaKind::normal, 0x004F, true, 0x004F, 0x1B, 0x07, 0x004F},
                      KindCase{VesaKind::absent, 0x4F00, false, 0x4F01, 0, 0, 0x4F02},
                      KindCase{VesaKind::info_fails, 0x014F, false, 0x004F, 0x1B, 0x07, 0x004F},
                      KindCase{VesaKind::no_signature, 0x004F, false, 0x004F, 0x1B, 0x07, 0x004F},
                      KindCase{VesaKind::no_mode, 0x004F, true, 0x004F, 0x1A, 0x07, 0x014F},
                      KindCase{VesaKind::window_read_only, 0x004F, true, 0x004F, 0x1B, 0x03, 0x004F}),
    [](const auto& param_info) { return ::sg::test_support::test_name_of(param_info.param.kind); });

}  // namespace
}  // namespace sg::pc::test
