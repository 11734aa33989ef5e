// The VGA and machine services, checked through the card's registers, memory
// and scanout.
#include "video/vga_services.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pc/vga_fixture.h"
#include "pc/vga_registers.h"

namespace sg {
namespace {

using pc::test::VgaTest;

class VgaServices : public VgaTest {
protected:
    uint32_t work(uint16_t paragraph) { return pc::Machine::paragraph_linear(paragraph); }
    void fill_planes(uint8_t value) {
        m.out8(pc::vga_port::SEQUENCER_INDEX, pc::vga_reg::SEQ_MAP_MASK);
        m.out8(pc::vga_port::SEQUENCER_DATA, 0x0F);
        std::vector<uint8_t> bytes(65536, value);
        m.write_block(0xA0000, bytes);
    }
    // Lines of the frame at the current scan line's position.
    uint32_t line() { return vga().scan_line_at(m.now()); }
};

TEST_F(VgaServices, RandomByteFromClockMixesHundredthsAndSeconds) {
    uint8_t seconds = 0, hundredths = 0;
    m.write_vector(0x21, m.register_native("test:int21", [&](pc::Machine&, pc::Regs& r) {
        if (r.ah() == 0x2C) {
            r.set_ch(12);
            r.set_cl(34);
            r.set_dh(seconds);
            r.set_dl(hundredths);
        }
    }));
    seconds = 56;
    hundredths = 78;
    EXPECT_EQ(random_byte_from_clock(m), 227);  // 14 * 16 + 3
    for (seconds = 0; seconds < 60; ++seconds)
        for (hundredths = 0; hundredths < 100; ++hundredths) {
            const uint8_t v = random_byte_from_clock(m);
            ASSERT_EQ(v, (hundredths % 16) * 16 + seconds / 16);
            ASSERT_LE(v, 243);
            ASSERT_LE(v & 0x0F, 3);
        }
}

struct BlendCase {
    uint8_t a, b;
    uint16_t t;
    uint8_t result;
};

class PaletteBlend : public VgaTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(PaletteBlend, UsesTheSignedByteDifferenceAndTheProductsHighByte) {
    const BlendCase& c = GetParam();
    VideoServices vs;
    Palette a, b;
    a.fill(c.a);
    b.fill(c.b);
    set_palette_blend(m, vs, a, b, c.t);
    for (uint8_t v : vs.blend_scratch) ASSERT_EQ(v, c.result);
    // The 6-bit DAC keeps the low six bits (64 shows as 0).
    EXPECT_EQ(m.vga().dac(17)[1], c.result & 0x3F);
}

INSTANTIATE_TEST_SUITE_P(Factors, PaletteBlend,
                         ::testing::Values(BlendCase{63, 0, 128, 31}, BlendCase{63, 0, 252, 0},
                                           BlendCase{0, 63, 260, 63}, BlendCase{0, 63, 264, 64},
                                           BlendCase{10, 50, 0, 10}, BlendCase{10, 50, 256, 50},
                                           BlendCase{50, 10, 1, 49}, BlendCase{10, 50, 255, 49}),
                         [](const auto& param_info) {
                             const BlendCase& c = param_info.param;
                             return "From" + std::to_string(c.a) + "To" + std::to_string(c.b) + "At" +
                                    std::to_string(c.t);
                         });

TEST_F(VgaServices, BlendEndsAreExactlyTheTwoPalettes) {
    VideoServices vs;
    Palette a, b;
    for (size_t i = 0; i < 768; ++i) {
        a[i] = uint8_t((i * 29 + 7) % 64);
        b[i] = uint8_t((i * 41 + 3) % 64);
    }
    set_palette_blend(m, vs, a, b, 0);
    EXPECT_EQ(vs.blend_scratch, a);
    set_palette_blend(m, vs, a, b, 256);
    EXPECT_EQ(vs.blend_scratch, b);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(vga().dac(i), (std::array<uint8_t, 3>{b[3 * i], b[3 * i + 1], b[3 * i + 2]}));
    for (uint16_t t = 1; t < 256; t += 17) {
        set_palette_blend(m, vs, a, b, t);
        for (size_t i = 0; i < 768; ++i) {
            const int lo = std::min(a[i], b[i]), hi = std::max(a[i], b[i]);
            ASSERT_GE(vs.blend_scratch[i], lo);
            ASSERT_LE(vs.blend_scratch[i], hi);
        }
    }
}

TEST_F(VgaServices, SetPaletteAndBlackLoadTheWholeDac) {
    Palette p;
    for (size_t i = 0; i < 768; ++i) p[i] = uint8_t(i % 64);
    set_palette(m, p);
    EXPECT_EQ(vga().dac(255), (std::array<uint8_t, 3>{uint8_t(765 % 64), uint8_t(766 % 64), uint8_t(767 % 64)}));
    set_palette_black(m);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(vga().dac(i), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(VgaServices, DisplayStartOfLine400WritesLowThenHigh) {
    std::vector<std::pair<uint16_t, uint16_t>> writes;
    m.set_port_observer([&](const pc::Machine::PortAccess& a) {
        if (a.write) writes.emplace_back(a.port, a.value);
    });
    set_display_start(m, 6400);
    m.set_port_observer({});
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {pc::vga_port::CRTC_INDEX, pc::vga_reg::CRTC_START_ADDRESS_LOW}, {pc::vga_port::CRTC_DATA, 0x00},
        {pc::vga_port::CRTC_INDEX, pc::vga_reg::CRTC_START_ADDRESS_HIGH}, {pc::vga_port::CRTC_DATA, 0x7D}};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(vga().start_address(), 32000);
    set_display_start(m, 6400 + 15);  // the low four bits are ignored
    EXPECT_EQ(vga().start_address(), 32000);
}

TEST_F(VgaServices, UnchainedModeRegistersAndClearedPlanes) {
    set_mode(0x13);
    m.write8(0xA0000 + 77, 5);
    set_unchained_mode(m);
    EXPECT_EQ(vga().crtc(0x09), 0x00);
    EXPECT_EQ(vga().sequencer(0x04), 0x06);
    EXPECT_EQ(vga().crtc(0x17), 0xE3);
    EXPECT_EQ(vga().crtc(0x14), 0x00);
    EXPECT_EQ(vga().crtc(0x13), 0x28);
    fill_planes(0xAB);
    clear_vga_planes(m);
    const auto mem = vga().memory();
    EXPECT_TRUE(std::all_of(mem.begin(), mem.begin() + 4 * 65536, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(vga().sequencer(0x02), 0x0F);
}

TEST_F(VgaServices, MapMaskPicksThePlanesThatCpuWritesReach) {
    set_mode(0x12);
    set_map_mask(m, 0x08);
    m.write8(0xA0000 + 10, 0xC3);
    set_map_mask(m, 0x03);
    m.write8(0xA0000 + 11, 0x5A);
    EXPECT_EQ(vga().sequencer(0x02), 0x03);
    const auto mem = vga().memory();
    const uint8_t expected[8] = {0, 0, 0, 0xC3, 0x5A, 0x5A, 0, 0};  // planes 0..3 of offsets 10 and 11
    for (int i = 0; i < 8; ++i) EXPECT_EQ(mem[4 * 10 + size_t(i)], expected[i]) << i;
}

TEST_F(VgaServices, DisplayStartLine400ShowsTheSecondPageFromTheNextFrame) {
    set_unchained_mode(m);
    Palette p{};
    for (int i = 0; i < 256; ++i) p[3 * i] = uint8_t(i & 63), p[3 * i + 1] = uint8_t(i >> 2);
    set_palette(m, p);
    // Line y of the planes in colour y mod 256.
    for (uint32_t y = 0; y < 800; ++y) {
        std::vector<uint8_t> row(80, uint8_t(y));
        m.write_block(0xA0000 + ((80 * y) & 0xFFFF), row);  // all four planes (map mask 0Fh)
    }
    wait_retrace(m);
    EXPECT_EQ(pixel(vga().scan_out(), 5, 0), rgb(0, 0, 0));
    set_display_start(m, 400 * 16);
    EXPECT_EQ(pixel(vga().scan_out(), 5, 0), rgb(0, 0, 0));  // not before the retrace
    wait_retrace(m);
    const pc::Picture& pic = vga().scan_out();
    EXPECT_EQ(pixel(pic, 5, 0), rgb(400 % 256 & 63, uint8_t((400 % 256) >> 2), 0));
    EXPECT_EQ(pixel(pic, 319, 399), rgb(799 % 256 & 63, uint8_t((799 % 256) >> 2), 0));
    pc::test::dump_picture(pic, "services_unchained_line400");
}

TEST_F(VgaServices, NegativeStartLineShowsTheBlackTailOfThePlane) {
    set_unchained_mode(m);
    Palette p{};
    p[3 * 15] = p[3 * 15 + 1] = p[3 * 15 + 2] = 63;
    set_palette(m, p);
    // Two pages of white; bytes 64,000..65,535 of each plane stay 0.
    m.out8(pc::vga_port::SEQUENCER_INDEX, pc::vga_reg::SEQ_MAP_MASK);
    m.out8(pc::vga_port::SEQUENCER_DATA, 0x0F);
    std::vector<uint8_t> white(64'000, 15);
    m.write_block(0xA0000, white);
    set_display_start(m, uint16_t(-10 * 16));  // line -10: start address 64,736
    EXPECT_EQ(vga().start_address(), 64736);
    wait_retrace(m);
    const pc::Picture& pic = vga().scan_out();
    for (int y = 0; y < 10; ++y) EXPECT_EQ(pixel(pic, 100, y), 0u) << y;
    EXPECT_EQ(pixel(pic, 100, 10), rgb(63, 63, 63));  // wrapped to plane offset 0
    EXPECT_EQ(pixel(pic, 0, 399), rgb(63, 63, 63));
}

TEST_F(VgaServices, WaitRetraceDuringARetraceReturnsAtItsEnd) {
    set_mode_13h(m);
    while (!(m.in8(pc::vga_port::INPUT_STATUS_1) & pc::VGA_STATUS_VERTICAL_RETRACE)) {
    }
    const uint64_t start = m.now();
    const uint64_t frames = vga().frames();
    wait_retrace(m);
    const double line_pit = double(pc::PIT_INPUT_HZ) * 800.0 / 25'175'000.0;
    EXPECT_LT(double(m.now() - start), 2 * line_pit + 2);
    EXPECT_FALSE(vga().in_vertical_retrace(m.now()));
    EXPECT_EQ(line(), 414u);
    EXPECT_EQ(vga().frames(), frames);
}

TEST_F(VgaServices, WaitRetraceOutsideARetraceWaitsForTheNextOne) {
    set_mode_12h(m);
    wait_retrace(m);
    m.cpu_spend(500'000);  // 5 ms into the next frame
    const uint64_t frames = vga().frames();
    wait_retrace(m);
    EXPECT_EQ(vga().frames(), frames + 1);
    EXPECT_EQ(line(), 492u);
}

// The retrace wait's reads that cannot see the bit change are taken in one
// go; with a port observer every read is made. Both end every wait at the
// same virtual time with the same charges, in each mode's timing, from
// anywhere in a frame.
// Palette loads go to the DAC in runs between events; with a port observer
// byte by byte. A retrace in the middle of a load shows the same half-loaded
// palette either way, and the loads end at the same virtual time.
TEST(SetPalette, RetracesDuringLoadsShowWhatTheWritesOneByOneShow) {
    const auto run = [](bool observed) {
        pc::test::CaptureMonitor monitor;
        pc::HostHooks hooks;
        hooks.monitor = &monitor;
        pc::Machine m(test_support::quiet_machine(), hooks);
        set_mode_13h(m);
        std::vector<uint8_t> colours(64000);
        for (size_t i = 0; i < colours.size(); ++i) colours[i] = uint8_t(i);
        m.write_block(VGA_WINDOW_LINEAR, colours);
        if (observed) m.set_port_observer([](const pc::Machine::PortAccess&) {});
        Palette palette{};
        for (int load = 0; load < 300; ++load) {
            for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t((i * 7 + load * 3) & 0x3F);
            set_palette(m, palette);
            m.cpu_spend(uint64_t(load) * 311);
        }
        std::vector<uint64_t> seen{m.now(), m.spent().bus_ns};
        for (const pc::Picture& p : monitor.shown) {
            seen.push_back(p.time_pit_clocks);
            for (int x = 0; x < 256; ++x) seen.push_back(p.pixels[size_t(x)]);
        }
        return seen;
    };
    const std::vector<uint64_t> one_by_one = run(true);
    EXPECT_GT(one_by_one.size(), 10u * 257u);  // retraces fell due among the loads
    EXPECT_EQ(run(false), one_by_one);
}

TEST(WaitRetrace, EndsWhereTheReadsOneByOneEnd) {
    const auto run = [](bool observed) {
        pc::Machine m(test_support::quiet_machine());
        if (observed) m.set_port_observer([](const pc::Machine::PortAccess&) {});
        std::vector<uint64_t> seen;
        for (int mode = 0; mode < 4; ++mode) {
            if (mode == 0) set_mode_13h(m);
            if (mode == 1) set_mode_12h(m);
            if (mode == 2) set_mode_13h_sync480(m);
            if (mode == 3) set_unchained_mode(m);
            for (uint64_t offset = 0; offset < 40; ++offset) {
                m.cpu_spend(offset * offset * 997 + 13);
                wait_retrace(m);
                seen.push_back(m.now());
            }
        }
        seen.push_back(m.spent().bus_ns);
        seen.push_back(m.spent().cpu_cycles);
        return seen;
    };
    EXPECT_EQ(run(false), run(true));
}

TEST_F(VgaServices, CopyLinearToPlanesWithExtraStepLeavesTheLastByteOfEachLine) {
    set_unchained_mode(m);
    fill_planes(0xEE);
    const uint32_t src = work(0x46BF);
    for (uint32_t i = 0; i < 320 * 4; ++i) m.write8(src + i, uint8_t(i * 13 + 1));
    copy_linear_to_planes(m, src, 100, 1, 4);
    for (int p = 0; p < 4; ++p)
        for (uint32_t r = 0; r < 4; ++r) {
            for (uint32_t j = 0; j < 79; ++j)
                ASSERT_EQ(vga().plane_byte(p, uint16_t(100 + 80 * r + j)), uint8_t((320 * r + 4 * j + p) * 13 + 1))
                    << p << " " << r << " " << j;
            EXPECT_EQ(vga().plane_byte(p, uint16_t(100 + 80 * r + 79)), 0xEE) << p << " " << r;
        }
    EXPECT_EQ(vga().plane_byte(0, 99), 0xEE);
    EXPECT_EQ(vga().plane_byte(0, 100 + 320), 0xEE);
}

TEST_F(VgaServices, CopyLinearToPlanesWrapsThePlanarOffset) {
    set_unchained_mode(m);
    const uint32_t src = work(0x46BF);
    for (uint32_t i = 0; i < 640; ++i) m.write8(src + i, uint8_t(i + 1));
    copy_linear_to_planes(m, src, 65500, 0, 2);
    EXPECT_EQ(vga().plane_byte(2, 65500), 3);
    EXPECT_EQ(vga().plane_byte(1, 65535), uint8_t(4 * 35 + 1 + 1));
    EXPECT_EQ(vga().plane_byte(1, 0), uint8_t(4 * 36 + 1 + 1));          // row 0, j = 36
    EXPECT_EQ(vga().plane_byte(3, uint16_t(79 + 78 - 36)), uint8_t(320 + 4 * 78 + 3 + 1));  // row 1, last byte
}

TEST_F(VgaServices, CopyFrameToPlanesShowsTheFrameOnTheSecondPage) {
    set_unchained_mode(m);
    Palette p{};
    for (int i = 0; i < 256; ++i) p[3 * i] = uint8_t(i >> 2), p[3 * i + 2] = uint8_t(63 - (i >> 2));
    set_palette(m, p);
    const uint32_t frame = work(0x56BF);
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 320; ++x) m.write8(frame + 320 * y + x, uint8_t(x ^ y));
    copy_frame_to_planes(m, frame, 32000);
    for (int pl = 0; pl < 4; ++pl)
        for (uint32_t j : {0u, 1u, 79u, 8000u, 15999u})
            EXPECT_EQ(vga().plane_byte(pl, uint16_t(32000 + j)), m.read8(frame + 4 * j + pl));
    set_display_start(m, 400 * 16);
    wait_retrace(m);
    const pc::Picture& pic = vga().scan_out();
    for (int y : {0, 57, 199})
        for (int x : {0, 3, 4, 200, 319}) {
            const uint8_t c = uint8_t(x ^ y);
            EXPECT_EQ(pixel(pic, x, y), rgb(c >> 2, 0, uint8_t(63 - (c >> 2)))) << x << "," << y;
        }
}

TEST_F(VgaServices, Mode13hSync480KeepsTheTimingAndLetterboxes) {
    set_mode_13h_sync480(m);
    EXPECT_EQ(vga().misc_output(), 0xE3);
    EXPECT_EQ(vga().timing().total_lines, 449u);
    EXPECT_DOUBLE_EQ(vga().scan_out().fill_height, 5.0 / 6.0);
    set_mode_12h(m);
    EXPECT_EQ(vga().bios_mode(), 0x12);
    set_mode_13h(m);
    EXPECT_EQ(vga().misc_output(), 0x63);
}

}  // namespace
}  // namespace sg
