// The credits' proportional font: capitals, digits and a little punctuation,
// 66 rows high, kept as one 640x203 one-bit FontSheet and a GlyphRect for
// each character code 20h..5Ah. A glyph's width is also its pen advance;
// there is no spacing beyond it.
//
// The sheet holds three bands of 66 rows: A to T at rows 0..65, U to Z and
// the punctuation at rows 68..133, the digits and the space at rows 136..201;
// in each band the glyphs stand side by side from column 0, in code order.
#pragma once

#include <array>
#include <cstdint>

namespace sg {

constexpr uint32_t FONT_SHEET_WIDTH = 640;
constexpr uint32_t FONT_SHEET_ROWS = 203;
constexpr uint32_t FONT_SHEET_ROW_BYTES = FONT_SHEET_WIDTH / 8;  // most significant bit leftmost
constexpr uint32_t FONT_SHEET_BYTES = FONT_SHEET_ROW_BYTES * FONT_SHEET_ROWS;
static_assert(FONT_SHEET_BYTES == 16'240);
constexpr uint16_t GLYPH_ROWS = 66;
constexpr uint16_t FONT_BAND_PITCH = 68;  // rows from one band's top to the next

using FontSheet = std::array<uint8_t, FONT_SHEET_BYTES>;

// Columns x0 .. x1 - 1 and rows y0 .. y1 - 1 of the sheet; all four 0 for a
// code without a glyph.
struct GlyphRect {
    uint16_t x0, y0, x1, y1;
    constexpr uint16_t width() const { return uint16_t(x1 - x0); }
    constexpr bool operator==(const GlyphRect&) const = default;
};
static_assert(sizeof(GlyphRect) == 8);

constexpr uint8_t FIRST_GLYPH_CODE = 0x20;
constexpr uint8_t LAST_GLYPH_CODE = 0x5A;
constexpr uint32_t GLYPH_CODES = LAST_GLYPH_CODE - FIRST_GLYPH_CODE + 1;
static_assert(GLYPH_CODES == 59);

namespace font_detail {

// Pen advance of each code from 20h (0: no glyph).
constexpr std::array<uint8_t, GLYPH_CODES> GLYPH_WIDTHS = {
    20, 14, 39, 0,  0,  0,  0,  0,  18, 18, 0,  25, 22, 23, 17, 34,  // 20h..2Fh
    33, 12, 29, 28, 29, 29, 32, 30, 31, 32, 13, 0,  0,  0,  0,  28,  // 30h..3Fh: digits, ':', '?'
    0,  30, 32, 29, 32, 37, 28, 32, 33, 13, 28, 27, 28, 53, 33, 33,  // 40h..4Fh: A..O
    33, 33, 32, 28, 28, 33, 33, 53, 29, 32, 28,                      // 50h..5Ah: P..Z
};

// The band a code's glyph stands in.
constexpr int band_of(uint8_t code) {
    if (code >= 'A' && code <= 'T') return 0;
    if (code >= '0' && code <= '9') return 2;
    if (code == ' ') return 2;
    return 1;  // U..Z and the punctuation
}

// Band order: A..T; U..Z then the punctuation in code order; 0..9 then the space.
constexpr int place_in_band(uint8_t code) {
    if (code >= 'A') return code - (code <= 'T' ? 'A' : 'U');
    if (code >= '0' && code <= '9') return code - '0';
    if (code == ' ') return 10;
    return 6 + code;  // after U..Z; only the order among the punctuation matters
}

constexpr std::array<GlyphRect, GLYPH_CODES> make_glyph_table() {
    std::array<GlyphRect, GLYPH_CODES> t{};
    for (uint32_t i = 0; i < GLYPH_CODES; ++i) {
        const uint8_t code = uint8_t(FIRST_GLYPH_CODE + i);
        if (GLYPH_WIDTHS[i] == 0) continue;
        uint16_t x = 0;
        for (uint32_t j = 0; j < GLYPH_CODES; ++j) {
            const uint8_t other = uint8_t(FIRST_GLYPH_CODE + j);
            if (GLYPH_WIDTHS[j] != 0 && band_of(other) == band_of(code) &&
                place_in_band(other) < place_in_band(code))
                x = uint16_t(x + GLYPH_WIDTHS[j]);
        }
        const uint16_t y = uint16_t(band_of(code) * FONT_BAND_PITCH);
        t[i] = {x, y, uint16_t(x + GLYPH_WIDTHS[i]), uint16_t(y + GLYPH_ROWS)};
    }
    return t;
}

}  // namespace font_detail

inline constexpr std::array<GlyphRect, GLYPH_CODES> glyph_table = font_detail::make_glyph_table();

// The glyph of a character; all zero outside 20h..5Ah and for codes without one.
constexpr GlyphRect glyph_of(uint8_t code) {
    if (code < FIRST_GLYPH_CODE || code > LAST_GLYPH_CODE) return {};
    return glyph_table[code - FIRST_GLYPH_CODE];
}

constexpr bool has_glyph(uint8_t code) { return glyph_of(code).width() != 0; }

// Every band fits the sheet's width, and the last band ends inside the sheet.
static_assert([] {
    for (const GlyphRect& g : glyph_table)
        if (g.x1 > FONT_SHEET_WIDTH || g.y1 > FONT_SHEET_ROWS) return false;
    return true;
}());

// The sheet, drawn once from the font's outlines (credits_font.cpp).
const FontSheet& font_sheet();

// Whether pixel (x, y) of the sheet is set.
constexpr bool sheet_pixel(const FontSheet& sheet, uint32_t x, uint32_t y) {
    return (sheet[y * FONT_SHEET_ROW_BYTES + x / 8] >> (7 - x % 8)) & 1;
}

}  // namespace sg
