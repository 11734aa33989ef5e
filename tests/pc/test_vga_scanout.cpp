// What the scanout makes of memory and registers in each mode.
#include <gtest/gtest.h>

#include <string>

#include "pc/vga_registers.h"
#include "support/quiet_machine.h"
#include "support/test_name.h"
#include "vga_fixture.h"

namespace sg::pc::test {
namespace {

using VgaScanout = VgaTest;

TEST_F(VgaScanout, Mode13hPixelShowsAtItsPlaceOnTwoLines) {
    set_mode(0x13);
    dac(200, 63, 32, 1);
    const int points[][2] = {{0, 0}, {1, 0}, {3, 0}, {4, 0}, {319, 0}, {0, 199}, {173, 101}, {319, 199}};
    for (const auto& p : points) m.write8(0xA0000 + 320 * p[1] + p[0], 200);
    const Picture& pic = vga().scan_out();
    ASSERT_EQ(pic.width, 320);
    ASSERT_EQ(pic.height, 400);
    EXPECT_DOUBLE_EQ(pic.fill_height, 1.0);
    EXPECT_NEAR(pic.refresh_hz, 70.086, 0.001);
    int lit = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 320; ++x) lit += pixel(pic, x, y) == rgb(63, 32, 1);
    EXPECT_EQ(lit, 2 * int(std::size(points)));
    for (const auto& p : points) {
        EXPECT_EQ(pixel(pic, p[0], 2 * p[1]), rgb(63, 32, 1)) << p[0] << "," << p[1];
        EXPECT_EQ(pixel(pic, p[0], 2 * p[1] + 1), rgb(63, 32, 1)) << p[0] << "," << p[1];
    }
}

TEST_F(VgaScanout, Mode13hGradientPicture) {
    set_mode(0x13);
    for (int i = 0; i < 256; ++i) dac(uint8_t(i), uint8_t(i >> 2), uint8_t((i * 3 >> 2) & 63), uint8_t(63 - (i >> 2)));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) m.write8(0xA0000 + 320 * y + x, uint8_t((x + y) * 255 / 518));
    const Picture& pic = vga().scan_out();
    dump_picture(pic, "vga_mode13h_gradient");
    EXPECT_EQ(pixel(pic, 0, 0), rgb(0, 0, 63));
    const uint8_t last = uint8_t(518 * 255 / 518);
    EXPECT_EQ(pixel(pic, 319, 399), rgb(last >> 2, (last * 3 >> 2) & 63, 63 - (last >> 2)));
}

TEST_F(VgaScanout, UnchainedModeShows400LinesFromTheDisplayStart) {
    set_mode(0x13);
    crtc(0x09, 0x00);
    seq(0x04, 0x06);
    crtc(0x17, 0xE3);
    crtc(0x14, 0x00);
    for (int i = 0; i < 256; ++i) dac(uint8_t(i), uint8_t(i & 63), uint8_t((i >> 2) & 63), uint8_t(i >> 6 << 4));
    // Pixel (x, y) of the page at S is byte S + 80 y + x / 4 of plane x mod 4.
    for (int p = 0; p < 4; ++p) {
        seq(0x02, uint8_t(1 << p));
        for (int y = 0; y < 800; ++y)
            for (int b = 0; b < 80; ++b) m.write8(0xA0000 + ((80 * y + b) & 0xFFFF), uint8_t(y + 4 * b + p));
    }
    const Picture& first = vga().scan_out();
    ASSERT_EQ(first.width, 320);
    ASSERT_EQ(first.height, 400);
    dump_picture(first, "vga_unchained_page0");
    for (int y : {0, 1, 2, 199, 399})
        for (int x : {0, 1, 2, 3, 4, 318, 319}) {
            const uint8_t c = uint8_t(y + 4 * (x / 4) + x % 4);
            EXPECT_EQ(pixel(first, x, y), rgb(c & 63, (c >> 2) & 63, uint8_t(c >> 6 << 4))) << x << "," << y;
        }
    // Line 400 as the display start, taken up at the next retrace.
    crtc(0x0C, 0x7D);
    crtc(0x0D, 0x00);
    pass_retraces();
    const Picture& second = vga().scan_out();
    const uint8_t c = uint8_t(400 + 4 * 2 + 1);
    EXPECT_EQ(pixel(second, 9, 0), rgb(c & 63, (c >> 2) & 63, uint8_t(c >> 6 << 4)));
}

TEST_F(VgaScanout, Mode12hPlanes013ThroughTheBiosAttributePalette) {
    set_mode(0x12);
    // Colours 0..3 to DAC 0..3, 8..11 to DAC 56..59.
    const uint8_t dac_of[16] = {0, 1, 2, 3, 0, 0, 0, 0, 56, 57, 58, 59, 0, 0, 0, 0};
    for (int c : {0, 1, 2, 3, 8, 9, 10, 11}) dac(dac_of[c], uint8_t(10 + c), uint8_t(20 + c), uint8_t(30 + c));
    // Row 5: pixels 0..15 cycle through plane 0, plane 1 and plane 3 bit patterns.
    const uint8_t plane0 = 0b01010101, plane1 = 0b00110011, plane3 = 0b00001111;
    seq(0x02, 0x01);
    m.write8(0xA0000 + 80 * 5 + 2, plane0);
    seq(0x02, 0x02);
    m.write8(0xA0000 + 80 * 5 + 2, plane1);
    seq(0x02, 0x08);
    m.write8(0xA0000 + 80 * 5 + 2, plane3);
    const Picture& pic = vga().scan_out();
    ASSERT_EQ(pic.width, 640);
    ASSERT_EQ(pic.height, 480);
    EXPECT_NEAR(pic.refresh_hz, 59.94, 0.01);
    EXPECT_DOUBLE_EQ(pic.fill_height, 1.0);
    for (int i = 0; i < 8; ++i) {
        const int bit = 7 - i;
        const int c = ((plane0 >> bit) & 1) | ((plane1 >> bit) & 1) << 1 | ((plane3 >> bit) & 1) << 3;
        EXPECT_EQ(pixel(pic, 16 + i, 5), rgb(uint8_t(10 + c), uint8_t(20 + c), uint8_t(30 + c))) << i;
    }
}

TEST_F(VgaScanout, Mode12hTextPlaneOverTwoPicturePlanesShowsOneGrey) {
    set_mode(0x12);
    // Three blues and black for colours 0..3, light grey from entry 4 up.
    const uint8_t blues[4][3] = {{0, 0, 19}, {0, 0, 31}, {0, 0, 0}, {0, 0, 30}};
    for (int i = 0; i < 256; ++i) {
        if (i < 4) dac(uint8_t(i), blues[i][0], blues[i][1], blues[i][2]);
        else dac(uint8_t(i), 60, 60, 60);
    }
    auto plane_write = [&](uint8_t mask, auto&& bits) {
        seq(0x02, mask);
        for (uint32_t y = 0; y < 480; ++y)
            for (uint32_t b = 0; b < 80; ++b) m.write8(0xA0000 + 80 * y + b, uint8_t(bits(b, y)));
    };
    plane_write(0x01, [](uint32_t b, uint32_t y) { return ((b / 4 + y / 32) & 1) ? 0xFF : 0x0F; });
    plane_write(0x02, [](uint32_t b, uint32_t y) { return (y / 60 + b / 10) & 1 ? 0xF0 : 0x00; });
    plane_write(0x08, [](uint32_t b, uint32_t y) { return y >= 200 && y < 266 && b >= 20 && b < 60 ? 0xFF : 0x00; });
    const Picture& pic = vga().scan_out();
    dump_picture(pic, "vga_mode12h_credits_layers");
    for (int y = 200; y < 266; ++y)
        for (int x = 160; x < 480; ++x) ASSERT_EQ(pixel(pic, x, y), rgb(60, 60, 60)) << x << "," << y;
    int blue_kinds = 0;
    for (int c = 0; c < 4; ++c) {
        bool seen = false;
        for (int y = 0; y < 200 && !seen; ++y)
            for (int x = 0; x < 640 && !seen; ++x) seen = pixel(pic, x, y) == rgb(blues[c][0], blues[c][1], blues[c][2]);
        blue_kinds += seen;
    }
    EXPECT_EQ(blue_kinds, 4);
}

TEST_F(VgaScanout, VesaModeShowsTheLinearFrameBuffer) {
    const Regs r = int10(0x4F02, 0x101);
    ASSERT_EQ(r.ax(), 0x004F);
    dac(7, 1, 2, 3);
    dac(9, 60, 50, 40);
    int10(0x4F05, 0, 0, 1);  // bank 1 at 64 KB granularity
    m.write8(0xA0000 + 383, 7);  // screen byte 65,919: row 102, column 639
    m.write8(0xA0000 + 0, 9);                                     // screen byte 65,536: row 102, column 256
    const Picture& pic = vga().scan_out();
    ASSERT_EQ(pic.width, 640);
    ASSERT_EQ(pic.height, 480);
    EXPECT_EQ(pixel(pic, 639, 102), rgb(1, 2, 3));
    EXPECT_EQ(pixel(pic, 256, 102), rgb(60, 50, 40));
    EXPECT_EQ(pixel(pic, 255, 102), rgb(0, 0, 0));
}

TEST_F(VgaScanout, TextModeDrawsGlyphsInAttributeColours) {
    set_mode(0x03);
    const char* message = "Sandglass: VGA text \xB3\xC4\xDB";
    for (int i = 0; message[i]; ++i) {
        m.write8(0xB8000 + 2 * (80 * 2 + 4 + i), uint8_t(message[i]));
        m.write8(0xB8000 + 2 * (80 * 2 + 4 + i) + 1, 0x1E);  // yellow on blue
    }
    m.write8(0xB8000 + 2 * (80 * 4), 0xC4);  // a line-graphics character: the 9th dot repeats the 8th
    const Picture& pic = vga().scan_out();
    dump_picture(pic, "vga_text_mode");
    ASSERT_EQ(pic.width, 720);
    ASSERT_EQ(pic.height, 400);
    const uint32_t yellow = rgb(63, 63, 21), blue = rgb(0, 0, 42), grey = rgb(42, 42, 42), black = 0;
    // The solid block fills its whole 9-dot cell with the foreground; the
    // vertical bar's cell has background on both sides.
    const int block_x = 9 * (4 + 22);
    for (int y = 32; y < 48; ++y)
        for (int x = block_x; x < block_x + 9; ++x) EXPECT_EQ(pixel(pic, x, y), yellow) << x << "," << y;
    int fg = 0, bg = 0;
    for (int y = 32; y < 48; ++y)
        for (int x = 9 * 4; x < 9 * 5; ++x) (pixel(pic, x, y) == yellow ? fg : bg) += 1;
    EXPECT_GT(fg, 20);  // an 'S'
    EXPECT_EQ(fg + bg, 9 * 16);
    EXPECT_EQ(pixel(pic, 9 * 4 + 8, 40), blue);  // the 9th dot of a letter is background
    int line_row = -1;
    for (int y = 64; y < 80; ++y)
        if (pixel(pic, 0, y) == grey) line_row = y;
    ASSERT_GE(line_row, 0);
    EXPECT_EQ(pixel(pic, 8, line_row), grey);
    EXPECT_EQ(pixel(pic, 9, line_row), black);
}

TEST_F(VgaScanout, TextCursorBlinksOnItsScanLines) {
    set_mode(0x03);
    int10(0x0200, 0, 0, 0x0305);  // row 3, column 5
    std::vector<bool> lit;
    for (int frame = 0; frame < 32; ++frame) {
        const Picture& pic = vga().scan_out();
        lit.push_back(pixel(pic, 9 * 5 + 3, 16 * 3 + 13) == rgb(42, 42, 42));
        EXPECT_EQ(pixel(pic, 9 * 5 + 3, 16 * 3 + 12), 0u);
        pass_retraces();
    }
    int on = 0;
    for (bool b : lit) on += b;
    EXPECT_EQ(on, 16);
}

struct LetterboxCase {
    const char* what;
    uint8_t mode;
    bool sync480;
    bool multisync;
    double fill;
};

class Letterbox : public ::testing::TestWithParam<LetterboxCase> {};

TEST_P(Letterbox, FillHeightFollowsTheSyncPolarity) {
    const LetterboxCase& c = GetParam();
    MachineSettings s = ::sg::test_support::quiet_machine();
    s.multisync_monitor = c.multisync;
    Machine m(s);
    Regs r;
    r.set_ax(c.mode);
    m.int86(0x10, r);
    if (c.sync480) m.out8(vga_port::MISC_OUTPUT_WRITE, uint8_t(m.in8(vga_port::MISC_OUTPUT_READ) | 0xC0));
    const Picture& pic = m.vga().scan_out();
    EXPECT_DOUBLE_EQ(pic.fill_height, c.fill) << c.what;
    EXPECT_NEAR(pic.refresh_hz, c.mode == 0x12 ? 59.94 : 70.086, 0.01) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Monitors, Letterbox,
                         ::testing::Values(LetterboxCase{"mode 13h", 0x13, false, false, 1.0},
                                           LetterboxCase{"mode 13h at 480-line polarity", 0x13, true, false, 5.0 / 6.0},
                                           LetterboxCase{"the same on a multisync", 0x13, true, true, 1.0},
                                           LetterboxCase{"mode 12h", 0x12, false, false, 1.0},
                                           LetterboxCase{"text", 0x03, false, false, 1.0}),
                         [](const auto& param_info) { return ::sg::test_support::test_name_of(param_info.param.what); });

TEST_F(VgaScanout, MonitorGetsAPictureAtEveryRetraceAndNoneWithoutIt) {
    pass_retraces(3);
    EXPECT_TRUE(vga().last_picture().pixels.empty());

    CaptureMonitor monitor;
    HostHooks hooks;
    hooks.monitor = &monitor;
    Machine watched(::sg::test_support::quiet_machine(), hooks);
    Regs r;
    r.set_ax(0x13);
    watched.int86(0x10, r);
    watched.write8(0xA0000, 15);
    while (monitor.shown.size() < 70) watched.cpu_spend(10'000);
    const double seconds = double(monitor.shown.back().time_pit_clocks - monitor.shown.front().time_pit_clocks) /
                           double(PIT_INPUT_HZ);
    EXPECT_NEAR(69.0 / seconds, 70.086, 0.01);
    EXPECT_EQ(monitor.shown.back().width, 320);
    EXPECT_EQ(monitor.shown.back().pixels[0], rgb(63, 63, 63));
    EXPECT_EQ(watched.vga().last_picture().pixels, monitor.shown.back().pixels);
}

// A monitor that wants only some retraces is shown exactly those pictures,
// equal to what a monitor shown every retrace gets at the same times, while
// the program changes memory and the palette between retraces.
TEST_F(VgaScanout, MonitorThatSkipsRetracesGetsTheSamePicturesAtTheOnesItWants) {
    struct EveryThird : CaptureMonitor {
        int asked = 0;
        bool wants(uint64_t) override { return asked++ % 3 == 2; }
    };
    CaptureMonitor all;
    EveryThird some;
    auto run = [](Monitor& monitor) {
        HostHooks hooks;
        hooks.monitor = &monitor;
        Machine pc(::sg::test_support::quiet_machine(), hooks);
        Regs r;
        r.set_ax(0x13);
        pc.int86(0x10, r);
        for (uint32_t step = 0; step < 15'000; ++step) {
            pc.write8(0xA0000 + step % 64000, uint8_t(step));
            pc.out8(vga_port::DAC_WRITE_INDEX, uint8_t(step));
            for (int c = 0; c < 3; ++c) pc.out8(vga_port::DAC_DATA, uint8_t((step * 7 + c) & 63));
            pc.cpu_spend(3'000);
        }
    };
    run(all);
    run(some);
    ASSERT_GE(all.shown.size(), 30u);
    ASSERT_EQ(some.shown.size(), all.shown.size() / 3);
    for (size_t i = 0; i < some.shown.size(); ++i) {
        const Picture& wanted = all.shown.at(3 * i + 2);
        EXPECT_EQ(some.shown[i].time_pit_clocks, wanted.time_pit_clocks) << i;
        EXPECT_EQ(some.shown[i].pixels, wanted.pixels) << i;
    }
}

TEST_F(VgaScanout, UnlockedPaletteOrScreenOffShowsBlack) {
    set_mode(0x13);
    m.write8(0xA0000, 15);
    EXPECT_NE(pixel(vga().scan_out(), 0, 0), 0u);
    m.in8(vga_port::INPUT_STATUS_1);
    m.out8(vga_port::ATTRIBUTE_ADDRESS_DATA, 0x00);  // palette address source clear: the display blanks
    EXPECT_EQ(pixel(vga().scan_out(), 0, 0), 0u);
    m.out8(vga_port::ATTRIBUTE_ADDRESS_DATA, 0x00);
    m.out8(vga_port::ATTRIBUTE_ADDRESS_DATA, 0x20);
    EXPECT_NE(pixel(vga().scan_out(), 0, 0), 0u);
    seq(0x01, 0x21);
    EXPECT_EQ(pixel(vga().scan_out(), 0, 0), 0u);
}

}  // namespace
}  // namespace sg::pc::test
