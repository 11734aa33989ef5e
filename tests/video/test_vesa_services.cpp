// The VESA probe against every kind of BIOS, its messages, the bank switch
// and the picture copy.
#include "support/quiet_machine.h"
#include "video/vesa_services.h"

#include <gtest/gtest.h>

#include "pc/vga_registers.h"
#include "support/flat_real_mode.h"
#include "support/test_name.h"

#include <string>

#include "pc/dos.h"
#include "pc/vga_fixture.h"

namespace sg {
namespace {

struct ProbeCase {
    pc::VesaKind kind;
    VesaStatus status;
    const char* message;
};

class VesaProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(VesaProbe, StatusAndItsExactMessage) {
    const ProbeCase& c = GetParam();
    pc::MachineSettings s = ::sg::test_support::quiet_machine();
    s.vesa = c.kind;
    pc::Machine m(s);
    VideoServices vs;
    const VesaStatus status = vesa_set_mode(m, vs, VESA_MODE_101);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(vs.vesa_mode, VESA_MODE_101);
    EXPECT_EQ(m.vga().vesa_mode(), c.status == VesaStatus::supported ? 0x101 : 0);
    if (c.status != VesaStatus::supported) {
        EXPECT_EQ(m.vga().bios_mode(), 0x03);  // left as it was
    }
    const size_t before = m.dos().printed().size();
    vesa_report_status(m, status);
    EXPECT_EQ(m.dos().printed().substr(before), std::string(c.message) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cards, VesaProbe,
    ::testing::Values(
        ProbeCase{pc::VesaKind::normal, VesaStatus::supported, "VESA Function supported!"},
        ProbeCase{pc::VesaKind::absent, VesaStatus::not_supported, "Fatal: Requested VESA Function not supported!"},
        ProbeCase{pc::VesaKind::info_fails, VesaStatus::no_information, "Fatal: Failed to get SuperVGA information!"},
        ProbeCase{pc::VesaKind::no_signature, VesaStatus::no_signature, "Fatal: VESA signature not found!"},
        ProbeCase{pc::VesaKind::no_mode, VesaStatus::mode_not_supported,
                  "Fatal: Requested VESA mode is not supported!"},
        ProbeCase{pc::VesaKind::window_read_only, VesaStatus::window_not_good, "Fatal: Window A is not good enough!"}),
    [](const auto& param_info) { return ::sg::test_support::test_name_of(param_info.param.kind); });

TEST(VesaServices, StatusAboveFivePrintsTheMessageOfFive) {
    pc::Machine m(::sg::test_support::quiet_machine());
    vesa_report_status(m, VesaStatus(7));
    EXPECT_EQ(m.dos().printed(), "Fatal: Window A is not good enough!\r\n");
}

TEST(VesaServices, UnknownModeFailsOnTheStaleBufferAsNotSupported) {
    // 4F01h answers AL = 4Fh, AH = 01h and leaves the buffer alone; AH is
    // not tested, so the controller information is read as mode attributes,
    // and 'V' (56h) has bit 0 clear.
    pc::Machine m(::sg::test_support::quiet_machine());
    VideoServices vs;
    EXPECT_EQ(vesa_set_mode(m, vs, 0x103), VesaStatus::mode_not_supported);
    EXPECT_EQ(vs.vesa_mode, 0x103);
    EXPECT_EQ(vs.bank_step, 0);
}

struct GranularityCase {
    uint16_t granularity_kb;
    uint16_t bank_step;
};

class VesaGranularity : public ::testing::TestWithParam<GranularityCase> {};

TEST_P(VesaGranularity, BankStepAndWindowPositions) {
    const GranularityCase& c = GetParam();
    pc::MachineSettings s = ::sg::test_support::quiet_machine();
    s.vesa_granularity_kb = c.granularity_kb;
    pc::Machine m(s);
    VideoServices vs;
    ASSERT_EQ(vesa_set_mode(m, vs, VESA_MODE_101), VesaStatus::supported);
    EXPECT_EQ(vs.bank_step, c.bank_step);
    for (uint16_t bank = 0; bank < 5; ++bank) {
        vesa_set_window(m, vs, bank);
        pc::Regs r;
        r.set_ax(0x4F05);
        r.set_bx(0x0100);  // get window A
        m.int86(0x10, r);
        EXPECT_EQ(r.dx(), c.bank_step * bank);
        EXPECT_EQ(m.vga().vesa_window_base(), 65536u * bank);
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, VesaGranularity,
                         ::testing::Values(GranularityCase{64, 1}, GranularityCase{4, 16}, GranularityCase{16, 4},
                                           GranularityCase{1, 64}),
                         [](const auto& param_info) { return std::to_string(param_info.param.granularity_kb) + "KB"; });

TEST(VesaServices, GranularityThatDoesNotDivide64KeepsItsRemainderInTheHighByte) {
    pc::MachineSettings s = ::sg::test_support::quiet_machine();
    s.vesa_granularity_kb = 24;
    pc::Machine m(s);
    VideoServices vs;
    EXPECT_EQ(vesa_set_mode(m, vs, VESA_MODE_101), VesaStatus::supported);
    EXPECT_EQ(vs.bank_step, 16 << 8 | 2);
}

TEST(VesaServices, ZeroGranularityFailsAsAWindowThatIsNotGoodEnough) {
    pc::MachineSettings s = ::sg::test_support::quiet_machine();
    s.vesa_granularity_kb = 0;
    pc::Machine m(s);
    VideoServices vs;
    EXPECT_EQ(vesa_set_mode(m, vs, VESA_MODE_101), VesaStatus::window_not_good);
    EXPECT_EQ(m.vga().vesa_mode(), 0);
}

class VesaPicture : public ::testing::TestWithParam<uint16_t> {};

TEST_P(VesaPicture, RowsStraddleBanksAndTheWholePictureShows) {
    pc::MachineSettings s = ::sg::test_support::quiet_machine();
    s.vesa_granularity_kb = GetParam();
    pc::Machine m(s);
    test_support::enter_flat_real_mode(m);  // the picture is moved with 32-bit offsets
    VideoServices vs;
    ASSERT_EQ(vesa_set_mode(m, vs, VESA_MODE_101), VesaStatus::supported);
    // A picture in the staging area: colour from position, a palette of
    // warm gold to lapis blue.
    const uint32_t picture = pc::Machine::paragraph_linear(PICTURE_640_PARAGRAPH);
    auto colour = [](uint32_t x, uint32_t y) { return uint8_t(((x / 5) ^ (y / 5)) + y / 2); };
    auto px = m.ram(picture, PICTURE_640_BYTES);
    ASSERT_FALSE(px.empty());
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) px[640 * y + x] = colour(x, y);
    Palette pal;
    for (int i = 0; i < 256; ++i) {
        pal[3 * i] = uint8_t(63 - i / 4);
        pal[3 * i + 1] = uint8_t(48 - i * 3 / 16);
        pal[3 * i + 2] = uint8_t(8 + i * 55 / 255);
    }
    m.out8(pc::vga_port::DAC_WRITE_INDEX, 0);
    for (uint8_t v : pal) m.out8(pc::vga_port::DAC_DATA, v);
    show_picture_640(m, vs);
    // Row 102 starts at byte 65,280 of bank 0 and ends at byte 383 of bank 1.
    const auto fb = m.vga().memory();
    EXPECT_EQ(fb[65280], colour(0, 102));
    EXPECT_EQ(fb[65535], colour(255, 102));
    EXPECT_EQ(fb[65536 + 383], colour(639, 102));
    EXPECT_EQ(m.vga().vesa_window_base(), 4u * 65536);
    const pc::Picture& pic = m.vga().scan_out();
    pc::test::dump_picture(pic, "services_vesa_picture");
    ASSERT_EQ(pic.width, 640);
    ASSERT_EQ(pic.height, 480);
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            const uint8_t c = colour(x, y);
            ASSERT_EQ(pic.pixels[640 * y + x], pc::test::dac_rgb(pal[3 * c], pal[3 * c + 1], pal[3 * c + 2]))
                << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Granularities, VesaPicture, ::testing::Values(uint16_t(64), uint16_t(4)),
                         [](const auto& param_info) { return std::to_string(param_info.param) + "KB"; });

}  // namespace
}  // namespace sg
