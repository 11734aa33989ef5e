// The credits font and the drawing of one line of text into a one-bit bitmap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/crc32.h"
#include "program/memory_map.h"
#include "parts/credits_font.h"
#include "parts/credits_scroll.h"
#include "pc/machine.h"
#include "support/quiet_machine.h"

namespace sg {
namespace {

constexpr uint32_t ROW_BYTES = CREDITS_ROW_BYTES;
// A line's rows and the row below it, to catch a write past the line.
constexpr uint32_t AREA_ROWS = GLYPH_ROWS + 1;

bool bit(const std::vector<uint8_t>& bitmap, int32_t x, uint32_t y) {
    return (bitmap[y * ROW_BYTES + uint32_t(x) / 8] >> (7 - uint32_t(x) % 8)) & 1;
}

// The line as the glyph rule draws it, worked out here from the sheet:
// glyph after glyph from x, clipped to the 640 columns.
std::vector<uint8_t> expected_line(const std::string& text, int32_t x) {
    std::vector<uint8_t> out(AREA_ROWS * ROW_BYTES, 0);
    for (char c : text) {
        const GlyphRect g = glyph_of(uint8_t(c));
        for (uint32_t row = 0; row < GLYPH_ROWS; ++row)
            for (uint32_t col = 0; col < g.width(); ++col) {
                const int32_t at = x + int32_t(col);
                if (at >= 0 && at < 640 && sheet_pixel(font_sheet(), g.x0 + col, g.y0 + row))
                    out[row * ROW_BYTES + uint32_t(at) / 8] |= uint8_t(0x80u >> (uint32_t(at) % 8));
            }
        x += g.width();
    }
    return out;
}

struct LineFixture {
    pc::Machine m{test_support::quiet_machine()};
    uint32_t at = pc::Machine::paragraph_linear(WORK_BUFFER_2);
    std::vector<uint8_t> drawn() {
        const auto bytes = m.ram(at, AREA_ROWS * ROW_BYTES);
        return {bytes.begin(), bytes.end()};
    }
};

TEST(CreditsFont, GlyphsStandInTheirBandsWithoutOverlap) {
    for (uint32_t i = 0; i < GLYPH_CODES; ++i) {
        const uint8_t code = uint8_t(FIRST_GLYPH_CODE + i);
        const GlyphRect g = glyph_table[i];
        SCOPED_TRACE(testing::Message() << "code " << int(code));
        if (g.width() == 0) {
            EXPECT_EQ(g, GlyphRect{});
            continue;
        }
        const int band = code >= 'A' && code <= 'T' ? 0 : (code >= '0' && code <= '9') || code == ' ' ? 2 : 1;
        EXPECT_EQ(g.y0, band * 68);
        EXPECT_EQ(g.y1 - g.y0, 66);
        for (uint32_t j = 0; j < i; ++j) {
            const GlyphRect o = glyph_table[j];
            if (o.width() != 0 && o.y0 == g.y0) {
                EXPECT_TRUE(o.x1 <= g.x0 || g.x1 <= o.x0) << "and code " << j + 32;
            }
        }
    }
    // The codes the sheet has no glyph for.
    for (char c : std::string("#$%&'*;<=>@")) EXPECT_FALSE(has_glyph(uint8_t(c))) << c;
    EXPECT_FALSE(has_glyph('a'));
    EXPECT_FALSE(has_glyph(0x1F));
}

// The sheet's bytes as they were looked at, glyph by glyph: any change to
// how the outlines are laid or tested for cover shows here.
TEST(CreditsFont, SheetIsTheOneLookedAt) {
    EXPECT_EQ(crc32_update(0, font_sheet()), 0x273A9E80u);
}

TEST(CreditsFont, InkStaysInsideEachGlyphClearOfItsSideColumns) {
    const FontSheet& sheet = font_sheet();
    std::vector<bool> inside(FONT_SHEET_WIDTH * FONT_SHEET_ROWS, false);
    for (uint32_t i = 0; i < GLYPH_CODES; ++i) {
        const GlyphRect g = glyph_table[i];
        uint32_t ink = 0;
        for (uint32_t y = g.y0; y < g.y1; ++y)
            for (uint32_t x = g.x0; x < g.x1; ++x) {
                inside[y * FONT_SHEET_WIDTH + x] = true;
                ink += sheet_pixel(sheet, x, y);
            }
        if (g.width() == 0) continue;
        const char c = char(FIRST_GLYPH_CODE + i);
        SCOPED_TRACE(testing::Message() << "'" << c << "'");
        // Every glyph but the space has ink, and none touches its first or
        // last column, so that two glyphs side by side never merge.
        EXPECT_EQ(ink == 0, c == ' ');
        for (uint32_t y = g.y0; y < g.y1; ++y) {
            EXPECT_FALSE(sheet_pixel(sheet, g.x0, y));
            EXPECT_FALSE(sheet_pixel(sheet, g.x1 - 1, y));
        }
    }
    for (uint32_t y = 0; y < FONT_SHEET_ROWS; ++y)
        for (uint32_t x = 0; x < FONT_SHEET_WIDTH; ++x)
            if (!inside[y * FONT_SHEET_WIDTH + x]) {
                ASSERT_FALSE(sheet_pixel(sheet, x, y)) << x << "," << y;
            }
    // The capitals stand on one baseline and reach one cap line.
    for (char c : std::string("EHILT")) {
        const GlyphRect g = glyph_of(uint8_t(c));
        uint32_t top = GLYPH_ROWS, bottom = 0;
        for (uint32_t y = 0; y < GLYPH_ROWS; ++y)
            for (uint32_t x = g.x0; x < g.x1; ++x)
                if (sheet_pixel(sheet, x, g.y0 + y)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_EQ(top, 1u) << c;
        EXPECT_EQ(bottom, 59u) << c;
    }
}

TEST(DrawTextLine, AnEmptyLineDrawsNothingAndStopsAtItsCr) {
    LineFixture f;
    const std::string text = "\r\nAB\r\n";
    EXPECT_EQ(draw_text_line(f.m, text, 0, f.at), 0u);
    EXPECT_EQ(f.drawn(), std::vector<uint8_t>(AREA_ROWS * ROW_BYTES, 0));
    EXPECT_EQ(draw_text_line(f.m, text, 2, f.at), 4u);
    EXPECT_EQ(f.drawn(), expected_line("AB", (640 - 62) / 2));
}

// Centring: the leftover width shifted right by one, the odd pixel to the right.
TEST(DrawTextLine, LinesAreCentredWithTheOddPixelOnTheRight) {
    const struct {
        std::string text;
        uint32_t width;
        int32_t left;
    } cases[] = {
        {"I", 13, 313},                       // 627 left over: 313 left, 314 right
        {"II", 26, 307},                      // 614: 307 on both sides
        {"M", 53, 293},                       // 587: 293 and 294
        {"MM", 106, 267},                     // 534: 267 on both sides
        {"ALL THE SAND HAS RUN.", 593, 23},   // 47: 23 and 24
        {"I#I", 26, 307},                     // a character without a glyph takes no room
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LineFixture f;
        const std::string text = c.text + "\r\n";
        EXPECT_EQ(credits_line_width(text, 0), c.width);
        EXPECT_EQ(draw_text_line(f.m, text, 0, f.at), c.text.size());
        const std::vector<uint8_t> drawn = f.drawn();
        EXPECT_EQ(drawn, expected_line(c.text, c.left));
        // The ink of the first and last glyph where the margins put them.
        int32_t first = 640, last = -1;
        for (uint32_t y = 0; y < GLYPH_ROWS; ++y)
            for (int32_t x = 0; x < 640; ++x)
                if (bit(drawn, x, y)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        EXPECT_GE(first, c.left);
        EXPECT_LT(last, c.left + int32_t(c.width));
        EXPECT_EQ(640 - (c.left + int32_t(c.width)) - c.left, int32_t(c.width % 2));
    }
}

TEST(DrawTextLine, GlyphsAreOredIntoWhatIsThere) {
    LineFixture f;
    auto bytes = f.m.ram(f.at, AREA_ROWS * ROW_BYTES);
    for (uint32_t i = 0; i < bytes.size(); i += 7) bytes[i] = 0x81;
    std::vector<uint8_t> expected = expected_line("O", (640 - 33) / 2);
    for (uint32_t i = 0; i < expected.size(); i += 7) expected[i] |= 0x81;
    draw_text_line(f.m, "O\r\n", 0, f.at);
    EXPECT_EQ(f.drawn(), expected);
}

TEST(DrawTextLine, ALineWiderThanTheScreenIsCutAtBothEdges) {
    LineFixture f;
    const std::string text(13, 'M');  // 689 pixels: starts 25 columns left of the screen
    draw_text_line(f.m, text + "\r\n", 0, f.at);
    EXPECT_EQ(f.drawn(), expected_line(text, -25));
}

}  // namespace
}  // namespace sg
