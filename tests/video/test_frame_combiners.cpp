// The frame combiners into RAM buffers and into the mode-13h screen.
#include "video/frame_combiners.h"

#include <gtest/gtest.h>

#include "support/flat_real_mode.h"

#include <vector>

#include "pc/vga_fixture.h"
#include "video/vga_services.h"

namespace sg {
namespace {

constexpr uint32_t XMS_TABLE = pc::EXTENDED_BASE + 0x230000;

class FrameCombiners : public pc::test::VgaTest {
protected:
    FrameCombiners() { test_support::enter_flat_real_mode(m); }  // the mix table lies in extended memory
    static uint32_t work(uint16_t paragraph) { return pc::Machine::paragraph_linear(paragraph); }
    void fill(uint32_t linear, uint32_t n, auto&& f) {
        for (uint32_t i = 0; i < n; ++i) m.write8(linear + i, uint8_t(f(i)));
    }
    void make_table(auto&& f) {
        auto t = m.ram(XMS_TABLE, 65536);
        for (uint32_t i = 0; i < 65536; ++i) t[i] = uint8_t(f(i >> 8, i & 0xFF));
    }
    // A whole 64 KB buffer's bytes.
    std::vector<uint8_t> frame_bytes(uint32_t linear) {
        const auto r = m.ram(linear, 65536);
        return std::vector<uint8_t>(r.begin(), r.end());
    }
    // A frame's bytes, from RAM or (in mode 13h) from the screen.
    std::vector<uint8_t> frame(uint32_t linear) {
        std::vector<uint8_t> v(FRAME_BYTES);
        for (uint32_t i = 0; i < FRAME_BYTES; ++i) v[i] = m.read8(linear + i);
        return v;
    }
};

// The destination: a work buffer, or the screen in mode 13h.
class CombinerDestination : public FrameCombiners, public ::testing::WithParamInterface<bool> {
protected:
    uint32_t destination() {
        if (!GetParam()) return work(0x76BF);
        set_mode_13h(m);
        return VGA_WINDOW_LINEAR;
    }
};

TEST_P(CombinerDestination, BlendWithIdentityTablesReproducesEitherSource) {
    const uint32_t dst = destination();
    fill(work(0x46BF), 65536, [](uint32_t i) { return i * 7; });
    fill(work(0x56BF), 65536, [](uint32_t i) { return i * 11 + 3; });
    make_table([](uint32_t, uint32_t l) { return l; });
    blend_rows_by_table(m, {work(0x46BF), 0}, {work(0x56BF), 0}, {dst, 0}, XMS_TABLE, 200);
    EXPECT_EQ(frame(dst), frame(work(0x46BF)));
    make_table([](uint32_t h, uint32_t) { return h; });
    blend_rows_by_table(m, {work(0x46BF), 0}, {work(0x56BF), 0}, {dst, 0}, XMS_TABLE, 200);
    EXPECT_EQ(frame(dst), frame(work(0x56BF)));
}

TEST_P(CombinerDestination, BlendLooksUpSecondTimes256PlusFirstWithEachOffsetWrapping) {
    const uint32_t dst = destination();
    fill(work(0x46BF), 65536, [](uint32_t i) { return i; });
    fill(work(0x56BF), 65536, [](uint32_t i) { return i >> 8; });
    make_table([](uint32_t h, uint32_t l) { return (h * 3 + l * 5) ^ 0x5A; });
    blend_rows_by_table(m, {work(0x46BF), 65500}, {work(0x56BF), 100}, {dst, 10}, XMS_TABLE, 10);
    for (uint32_t k = 0; k < 3200; ++k) {
        const uint32_t l = uint16_t(65500 + k) & 0xFF;
        const uint32_t h = uint16_t(100 + k) >> 8;
        ASSERT_EQ(m.read8(dst + 10 + k), uint8_t((h * 3 + l * 5) ^ 0x5A)) << k;
    }
}

TEST_P(CombinerDestination, ScaleBlitCentredEdgeCases) {
    const uint32_t dst = destination();
    const uint32_t src = work(0x46BF);
    fill(src, FRAME_BYTES, [](uint32_t i) { return (i % 320) * 3 + (i / 320) * 7; });
    auto source = [&](uint32_t x, uint32_t y) { return uint8_t(x * 3 + y * 7); };

    scale_blit_centred(m, src, dst, 0, 0);
    std::vector<uint8_t> f = frame(dst);
    EXPECT_TRUE(std::all_of(f.begin(), f.end(), [&](uint8_t v) { return v == source(160, 100); }));

    scale_blit_centred(m, src, dst, 320, 200);
    EXPECT_EQ(frame(dst), frame(src));

    scale_blit_centred(m, src, dst, 160, 100);
    f = frame(dst);
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 320; ++x) ASSERT_EQ(f[320 * y + x], source(80 + x / 2, 50 + y / 2)) << x << "," << y;

    scale_blit_centred(m, src, dst, 318, 200);
    f = frame(dst);
    EXPECT_EQ(f[0], source(1, 0));
    EXPECT_EQ(f[1], source(1, 0));
    EXPECT_EQ(f[318], source(317, 0));
    EXPECT_EQ(f[319], source(318, 0));

    // Beyond the frame: taken as the whole frame, not read outside the picture.
    scale_blit_centred(m, src, dst, 400, 250);
    EXPECT_EQ(frame(dst), frame(src));
}

struct Stripe {
    uint32_t first, count;  // filled pixels of the stripe, from its own column 0
};

void expect_stripes(const std::vector<uint8_t>& f, uint8_t colour, const std::array<Stripe, 10>& stripes,
                    uint8_t (*background)(uint32_t)) {
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t i = 0; i < 10; ++i)
            for (uint32_t x = 0; x < 32; ++x) {
                const uint32_t at = 320 * y + 32 * i + x;
                const bool filled = x >= stripes[i].first && x < stripes[i].first + stripes[i].count;
                ASSERT_EQ(f[at], filled ? colour : background(at)) << "stripe " << i << " x " << x << " row " << y;
            }
}

uint8_t wipe_background(uint32_t i) { return uint8_t(i * 5 + 1); }

TEST_P(CombinerDestination, StripeWipeInAtSteps0_10_50) {
    const uint32_t dst = destination();
    fill(dst, FRAME_BYTES, wipe_background);
    stripe_wipe_in(m, 0xC8, 0, dst);
    expect_stripes(frame(dst), 0xC8, {}, wipe_background);
    stripe_wipe_in(m, 0xC8, 10, dst);
    expect_stripes(frame(dst), 0xC8, {{{0, 10}, {0, 8}, {0, 6}, {0, 4}, {0, 2}}}, wipe_background);
    stripe_wipe_in(m, 0xC9, 50, dst);
    std::array<Stripe, 10> full;
    full.fill({0, 32});
    expect_stripes(frame(dst), 0xC9, full, wipe_background);
}

TEST_P(CombinerDestination, StripeWipeOutAtSteps0_10_50) {
    const uint32_t dst = destination();
    fill(dst, FRAME_BYTES, wipe_background);
    stripe_wipe_out(m, 0x31, 50, dst);
    expect_stripes(frame(dst), 0x31, {}, wipe_background);
    stripe_wipe_out(m, 0x31, 10, dst);
    expect_stripes(frame(dst), 0x31,
                   {{{10, 22}, {8, 24}, {6, 26}, {4, 28}, {2, 30}, {0, 32}, {0, 32}, {0, 32}, {0, 32}, {0, 32}}},
                   wipe_background);
    stripe_wipe_out(m, 0x32, 0, dst);
    std::array<Stripe, 10> full;
    full.fill({0, 32});
    expect_stripes(frame(dst), 0x32, full, wipe_background);
}

INSTANTIATE_TEST_SUITE_P(Destinations, CombinerDestination, ::testing::Values(false, true),
                         [](const auto& param_info) { return param_info.param ? "Screen" : "Buffer"; });

TEST_F(FrameCombiners, BlendFromDestinationOffset64576With203RowsWrapsTheBuffer) {
    const uint32_t dst = work(0x76BF);
    fill(dst, 65536, [](uint32_t) { return 0xAA; });
    fill(work(0x46BF), 65536, [](uint32_t i) { return i; });
    fill(work(0x56BF), 65536, [](uint32_t i) { return i / 251; });
    make_table([](uint32_t h, uint32_t l) { return h + l + 1; });
    blend_rows_by_table(m, {work(0x46BF), 0}, {work(0x56BF), 0}, {dst, 64576}, XMS_TABLE, 203);
    auto expected = [](uint32_t k) { return uint8_t((k & 0xFF) + (k / 251) + 1); };
    for (uint32_t k = 0; k < 960; ++k) ASSERT_EQ(m.read8(dst + 64576 + k), expected(k)) << k;
    for (uint32_t k = 960; k < 64960; ++k) ASSERT_EQ(m.read8(dst + k - 960), expected(k)) << k;
    for (uint32_t o = 64000; o < 64576; ++o) ASSERT_EQ(m.read8(dst + o), 0xAA) << o;
}

// Every non-zero source byte replaces the destination's, every zero keeps
// it: runs long and short, wrapping the 64 KB buffer, from extended memory,
// and onto the screen (which the machine does not hand out as a span).
TEST_F(FrameCombiners, LayNonZeroOverKeepsTheDestinationUnderZeros) {
    const struct Case {
        const char* name;
        uint32_t source;
        bool screen;
        uint16_t offset;
        uint32_t bytes;
    } cases[] = {
        {"long run", work(0x46BF), false, 100, 256},    {"tail shorter than a word", work(0x46BF), false, 7, 13},
        {"wraps at 64 KB", work(0x46BF), false, 65530, 20}, {"from extended memory", XMS_TABLE, false, 320, 208},
        {"onto the screen", work(0x46BF), true, 640, 100},  {"nothing", work(0x46BF), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t base = work(0x76BF);
        if (c.screen) {
            set_mode_13h(m);
            base = VGA_WINDOW_LINEAR;
        }
        const uint32_t under_bytes = c.screen ? FRAME_BYTES : 65536;
        fill(base, under_bytes, [](uint32_t i) { return 0xA0 + i % 7; });
        // Zero every third byte; the others take every value, 80h and FFh among them.
        fill(c.source, 300, [](uint32_t i) { return i % 3 == 0 ? 0 : (i * 37) | 1; });
        lay_non_zero_over(m, c.source, {base, c.offset}, c.bytes);
        for (uint32_t k = 0; k < c.bytes; ++k) {
            const uint8_t v = m.read8(c.source + k);
            const uint32_t at = uint16_t(c.offset + k);
            ASSERT_EQ(m.read8(base + at), v != 0 ? v : uint8_t(0xA0 + at % 7)) << k;
        }
        // Nothing outside the run.
        const uint32_t after = uint16_t(c.offset + c.bytes), before = uint16_t(c.offset - 1);
        if (after < under_bytes) {
            EXPECT_EQ(m.read8(base + after), 0xA0 + after % 7);
        }
        if (before < under_bytes) {
            EXPECT_EQ(m.read8(base + before), 0xA0 + before % 7);
        }
    }
}

TEST_F(FrameCombiners, BlendIntoItsOwnSourceReadsWhatEarlierPixelsWrote) {
    // Destination one byte ahead of the first source in the same buffer: each
    // pixel reads the one just written, so the run counts up from the seed.
    const uint32_t buf = work(0x66BF);
    fill(buf, 65536, [](uint32_t) { return 0; });
    m.write8(buf + 1000, 40);
    make_table([](uint32_t, uint32_t l) { return l + 1; });
    blend_rows_by_table(m, {buf, 1000}, {work(0x46BF), 0}, {buf, 1001}, XMS_TABLE, 1);
    for (uint32_t k = 0; k < 320; ++k) ASSERT_EQ(m.read8(buf + 1001 + k), uint8_t(41 + k)) << k;
}

// Sources, destination and table in one buffer at various offsets: every
// mix reads what a byte loop in increasing order reads, whether the
// destination lies on a source exactly, ahead of it, behind it, apart from
// it, or over the table.
TEST_F(FrameCombiners, BlendReadsAsAByteLoopWhereverTheBuffersOverlap) {
    const uint32_t buf = work(0x66BF);
    struct Case {
        uint16_t first, second, destination;
        bool table_in_buffer;  // else the table is apart, in extended memory
        uint16_t rows;
    };
    const Case cases[] = {
        {0, 20000, 0, false, 3},          // written over the first source exactly
        {20000, 0, 0, false, 3},          // over the second
        {5000, 5000, 5000, false, 2},     // over both
        {5000, 30000, 5001, false, 2},    // one pixel ahead of the first
        {5000, 30000, 5100, false, 2},    // a hundred pixels ahead
        {5300, 30000, 5000, false, 2},    // behind the first
        {0, 30000, 45000, false, 3},      // apart from both
        {64000, 100, 64100, false, 3},    // ahead of the first across the wrap
        {0, 1000, 40000, true, 200},      // over the table's upper part
    };
    for (const Case& c : cases) {
        fill(buf, 65536, [](uint32_t i) { return (i * 73) ^ (i >> 7); });
        make_table([](uint32_t h, uint32_t l) { return h * 5 + l * 3 + 1; });
        const uint32_t table = c.table_in_buffer ? buf : XMS_TABLE;
        std::vector<uint8_t> b = frame_bytes(buf), t = c.table_in_buffer ? b : frame_bytes(XMS_TABLE);
        for (uint32_t k = 0; k < 320u * c.rows; ++k) {
            const uint8_t l = b[uint16_t(c.first + k)], h = b[uint16_t(c.second + k)];
            const uint8_t mixed = c.table_in_buffer ? b[h << 8 | l] : t[h << 8 | l];
            b[uint16_t(c.destination + k)] = mixed;
        }
        blend_rows_by_table(m, {buf, c.first}, {buf, c.second}, {buf, c.destination}, table, c.rows);
        EXPECT_EQ(frame_bytes(buf), b) << c.first << " " << c.second << " -> " << c.destination;
    }
}

TEST_F(FrameCombiners, ScaleBlitInPlaceReadsRowsNotYetOverwritten) {
    // Zooming a buffer onto itself: rows below 100 read source rows below
    // them (not yet overwritten), later rows read rows already written.
    const uint32_t buf = work(0x46BF);
    fill(buf, FRAME_BYTES, [](uint32_t i) { return i / 320; });
    scale_blit_centred(m, buf, buf, 160, 100);
    EXPECT_EQ(m.read8(buf + 320 * 0), 50);    // source row 50
    EXPECT_EQ(m.read8(buf + 320 * 99), 99);   // source row 99, just before being overwritten
    // Row 150 reads row 125, which by then holds what it took from row 112,
    // and so on down the chain 112, 106, 103, 101 to row 100, which read
    // itself before anything overwrote it.
    EXPECT_EQ(m.read8(buf + 320 * 150), 100);
    EXPECT_EQ(m.read8(buf + 320 * 199), 100);
}

}  // namespace
}  // namespace sg
