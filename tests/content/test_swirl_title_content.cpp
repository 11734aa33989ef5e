// The swirl's ring data and the title cards' pictures against what their
// parts rely on: the rings' exact counts, closed paths of neighbouring
// pixels round (160, 99) inside the offset bounds, colours taken from the
// 320x200 portrait; the strip's subtitle only in its grey ramp on its rows;
// the palettes' relations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "content/entries.h"
#include "content/portrait.h"
#include "content/title_cards_content.h"
#include "parts/swirl_portrait.h"
#include "parts/title_cards.h"

namespace sg::content {
namespace {

const std::vector<uint16_t>& points() {
    static const std::vector<uint16_t> p = [] {
        const std::vector<uint8_t> bytes = make_entry(Entry::swirl_ring_points);
        std::vector<uint16_t> v(bytes.size() / 2);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return v;
    }();
    return p;
}

TEST(SwirlRings, EachRingIsAClosedPathOfNeighboursAtItsRadius) {
    const auto& p = points();
    ASSERT_EQ(p.size(), std::size_t(RING_POINTS));
    EXPECT_EQ(p[0], 99 * 320 + 160);
    std::set<uint16_t> distinct(p.begin(), p.end());
    for (int r = 0; r < RING_COUNT; ++r) {
        const Ring ring = RING_TABLE[std::size_t(r)];
        std::set<uint16_t> own;
        for (uint32_t k = 0; k < ring.count; ++k) {
            const uint16_t a = p[ring.first + k];
            const uint16_t b = p[ring.first + (k + 1) % ring.count];
            ASSERT_GE(a, RING_OFFSET_LOWEST) << "ring " << r;
            ASSERT_LE(a, RING_OFFSET_HIGHEST) << "ring " << r;
            const int ax = a % 320, ay = a / 320, bx = b % 320, by = b / 320;
            if (ring.count > 1) {
                // Neighbours, diagonals included, and never the same pixel twice in a row.
                ASSERT_LE(std::max(std::abs(ax - bx), std::abs(ay - by)), 1) << "ring " << r << " point " << k;
                ASSERT_NE(a, b) << "ring " << r << " point " << k;
            }
            const double d = std::hypot(ax - 160, ay - 99);
            ASSERT_LE(std::fabs(d - r), 1.0) << "ring " << r << " point " << k;
            own.insert(a);
        }
        EXPECT_EQ(own.size(), ring.count) << "ring " << r << " visits a pixel twice";
    }
    // The outermost ring reaches the bounds exactly.
    EXPECT_EQ(*distinct.begin(), RING_OFFSET_LOWEST);
    EXPECT_EQ(*distinct.rbegin(), RING_OFFSET_HIGHEST);
    // Where rings overlap they leave no hole: the whole disc of radius 93.5
    // and 28 pixels beyond it.
    EXPECT_EQ(distinct.size(), 27'505u);
    int beyond = 0;
    for (int dy = -94; dy <= 94; ++dy)
        for (int dx = -94; dx <= 94; ++dx) {
            const double d = std::hypot(dx, dy);
            const bool covered = distinct.count(uint16_t((99 + dy) * 320 + 160 + dx)) > 0;
            if (d <= 93.5) {
                EXPECT_TRUE(covered) << dx << "," << dy;
            }
            beyond += covered && d > 93.5;
        }
    EXPECT_EQ(beyond, 28);
}

TEST(SwirlRings, ColoursAreThePortraitsAtEachPointWithAZeroHighByte) {
    const std::vector<uint8_t> colours = make_entry(Entry::swirl_ring_colours);
    const std::vector<uint8_t> frame = make_portrait_frame();
    const auto& p = points();
    ASSERT_EQ(colours.size(), 2 * p.size());
    std::set<uint8_t> used;
    for (std::size_t i = 0; i < p.size(); ++i) {
        ASSERT_EQ(colours[2 * i], frame[p[i]]) << i;
        ASSERT_EQ(colours[2 * i + 1], 0) << i;
        used.insert(colours[2 * i]);
    }
    // A picture, not a flat fill: stone, gold and lapis all appear.
    for (int first : {PORTRAIT_STONE_FIRST, PORTRAIT_GOLD_FIRST, PORTRAIT_LAPIS_FIRST})
        EXPECT_TRUE(std::any_of(used.begin(), used.end(), [first](uint8_t c) { return c >= first && c < first + 64; }))
            << first;
}

TEST(SwirlMixTable, IsSymmetricAndMixesAColourWithItselfIntoItself) {
    const std::vector<uint8_t> t = make_entry(Entry::swirl_mix_table);
    ASSERT_EQ(t.size(), 65536u);
    for (int h = 0; h < 256; ++h) {
        ASSERT_EQ(t[std::size_t(h * 256 + h)], h);
        for (int l = 0; l < h; ++l) ASSERT_EQ(t[std::size_t(h * 256 + l)], t[std::size_t(l * 256 + h)]);
    }
}

TEST(TitleStrip, TheSubtitleKeepsToItsRowsAndItsGreyRamp) {
    const std::vector<uint8_t> strip = make_entry(Entry::title_strip);
    ASSERT_EQ(strip.size(), TITLE_STRIP_BYTES);
    int subtitle_lit = 0;
    for (int y = 0; y < TITLE_STRIP_ROWS; ++y)
        for (int x = 0; x < TITLE_STRIP_WIDTH; ++x) {
            const int c = strip[std::size_t(y * TITLE_STRIP_WIDTH + x)];
            const bool grey = c >= TITLE_SUBTITLE_FIRST_COLOUR && c <= TITLE_SUBTITLE_LAST_COLOUR;
            ASSERT_EQ(grey, y >= TITLE_SUBTITLE_FIRST_ROW) << "(" << x << ", " << y << ") colour " << c;
            subtitle_lit += c > TITLE_SUBTITLE_FIRST_COLOUR + 7;
        }
    EXPECT_GT(subtitle_lit, 300);  // there is lettering to light
}

TEST(TitlePalettes, TheStripPaletteIsTheLitOneWithTheSubtitleBlack) {
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 3; ++k) {
            const std::size_t i = std::size_t(3 * c + k);
            if (c >= 97 && c <= 111)
                EXPECT_EQ(TITLE_STRIP_PALETTE[i], 0) << c;
            else
                EXPECT_EQ(TITLE_STRIP_PALETTE[i], TITLE_LIT_STRIP_PALETTE[i]) << c;
        }
    const uint8_t first[3] = {2, 1, 2}, last[3] = {42, 38, 42};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(TITLE_LIT_STRIP_PALETTE[std::size_t(3 * 97 + k)], first[k]);
        EXPECT_EQ(TITLE_LIT_STRIP_PALETTE[std::size_t(3 * 111 + k)], last[k]);
    }
    for (int c = 98; c <= 111; ++c)
        EXPECT_GE(TITLE_LIT_STRIP_PALETTE[std::size_t(3 * c + 1)], TITLE_LIT_STRIP_PALETTE[std::size_t(3 * (c - 1) + 1)]);
}

}  // namespace
}  // namespace sg::content
