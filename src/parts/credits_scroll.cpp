// The credits scroll. The two picture planes are decoded straight into video
// memory under the black palette, one Map Mask at a time; the text bitmap is
// composed in the work buffers while nothing moves; then every retrace brings
// a fresh copy of 480 bitmap rows (fewer while the text rises in from the
// bottom edge) into plane 3, which only the text uses.
#include "parts/credits_scroll.h"


#include "archive/archive.h"
#include "music/music.h"
#include "pc/machine.h"
#include "show/demo.h"
#include "show/timeline.h"
#include "show/work_buffers.h"
#include "video/vga_services.h"

namespace sg {

namespace {

constexpr uint16_t VIDEO_SEGMENT = 0xA000;
constexpr int32_t NO_FACTOR = -1;

uint32_t bitmap_row_linear(uint32_t row) {
    return pc::Machine::paragraph_linear(TEXT_BITMAP_PARAGRAPH) + row * CREDITS_ROW_BYTES;
}

// Bitmap rows first_row.. as `rows` screen rows of the text plane from
// screen row `top`.
void copy_text_rows(pc::Machine& m, uint32_t first_row, uint32_t top, uint32_t rows) {
    const auto bytes = m.ram(bitmap_row_linear(first_row), rows * CREDITS_ROW_BYTES);
    m.write_block(VGA_WINDOW_LINEAR + top * CREDITS_ROW_BYTES, bytes);
}

void fade_step(Demo& demo, CreditsPhase phase, int32_t k, uint16_t factor) {
    wait_retrace(demo.m);
    set_palette_blend(demo.m, demo.video, BLACK_PALETTE, CREDITS_PICTURE_PALETTE, factor);
    frame_drawn(demo, {{"phase", phase}, {"factor", factor}, {"k", k}, {"top", 0}, {"first_row", 0}, {"rows", 0}});
}

}  // namespace

uint32_t draw_text_line(pc::Machine& m, std::string_view text, uint32_t position, uint32_t destination) {
    uint32_t end = position, total = 0, count = 0;
    for (; end < text.size() && text[end] != '\r'; ++end, ++count) total += glyph_advance(text[end]);
    if (count == 0) return end;

    // Signed, so that a line wider than the screen starts left of it.
    int32_t x = (int32_t(CREDITS_SCREEN_WIDTH) - int32_t(total)) >> 1;
    // The bitmap is plain RAM (the work buffers); elsewhere the bytes go
    // through the machine one at a time.
    const std::span<uint8_t> bitmap = m.ram(destination, GLYPH_ROWS * CREDITS_ROW_BYTES);
    auto set_pixel = [&](uint32_t row, uint32_t column) {
        const uint32_t at = row * CREDITS_ROW_BYTES + column / 8;
        const uint8_t bit = uint8_t(0x80u >> (column % 8));
        if (!bitmap.empty()) bitmap[at] |= bit;
        else m.write8(destination + at, uint8_t(m.read8(destination + at) | bit));
    };
    const FontSheet& sheet = font_sheet();
    uint64_t pixels = 0;
    for (uint32_t i = position; i < end; ++i) {
        const GlyphRect g = glyph_of(uint8_t(text[i]));
        for (uint32_t row = 0; row < GLYPH_ROWS && g.width() != 0; ++row)
            for (uint32_t col = 0; col < g.width(); ++col) {
                const int32_t bx = x + int32_t(col);
                if (bx < 0 || bx >= int32_t(CREDITS_SCREEN_WIDTH) || !sheet_pixel(sheet, g.x0 + col, g.y0 + row))
                    continue;
                set_pixel(row, uint32_t(bx));
            }
        pixels += uint64_t(g.width()) * GLYPH_ROWS;
        x += int32_t(g.width());
    }
    m.cpu_spend(uint64_t(count) * GLYPH_ROWS * m.costs().effect_row_cycles + pixels * m.costs().effect_pixel_cycles);
    return end;
}

void run_credits_scroll(Demo& demo) {
    pc::Machine& m = demo.m;
    set_mode_12h(m);
    set_palette(m, BLACK_PALETTE);
    set_map_mask(m, PICTURE_PLANES[0]);
    load_entry(m, demo.archive, Entry::credits_plane_0, VIDEO_SEGMENT, 0);
    set_map_mask(m, PICTURE_PLANES[1]);
    load_entry(m, demo.archive, Entry::credits_plane_1, VIDEO_SEGMENT, 0);
    clear_work_buffers(m);

    for (uint16_t t = 0; t < CREDITS_FADE_IN_STEPS; ++t) fade_step(demo, CREDITS_FADE_IN, t, t);

    uint32_t position = 0;
    for (uint32_t n = 0; n < CREDITS_LINES; ++n)
        position = draw_text_line(m, CREDITS_TEXT, position, bitmap_row_linear(TEXT_LINE_PITCH * n)) + 2;

    wait_for_position(demo, CREDITS_ROLL_START_CUE);
    set_map_mask(m, TEXT_PLANE);

    // Rolling in: bitmap row 0 on screen row 480 - 2k. Only the rows that
    // land on the screen are written; above the text the plane stays 0.
    for (uint32_t k = 0; k < CREDITS_ROLL_IN_FRAMES; ++k) {
        const uint32_t top = CREDITS_SCREEN_ROWS - CREDITS_ROLL_ROWS_PER_FRAME * k;
        const uint32_t rows = CREDITS_SCREEN_ROWS - top;
        copy_text_rows(m, 0, top, rows);
        wait_retrace(m);
        frame_drawn(demo, {{"phase", CREDITS_ROLL_IN},
                           {"factor", NO_FACTOR},
                           {"k", int32_t(k)},
                           {"top", int32_t(top)},
                           {"first_row", 0},
                           {"rows", int32_t(rows)}});
    }
    // Rolling through: bitmap rows 2k .. 2k + 479 fill the screen.
    for (uint32_t k = 0; k < CREDITS_ROLL_FRAMES; ++k) {
        const uint32_t first = CREDITS_ROLL_ROWS_PER_FRAME * k;
        copy_text_rows(m, first, 0, CREDITS_SCREEN_ROWS);
        wait_retrace(m);
        frame_drawn(demo, {{"phase", CREDITS_ROLL},
                           {"factor", NO_FACTOR},
                           {"k", int32_t(k)},
                           {"top", 0},
                           {"first_row", int32_t(first)},
                           {"rows", int32_t(CREDITS_SCREEN_ROWS)}});
    }

    wait_for_position(demo, CREDITS_FADE_OUT_CUE);
    for (int32_t j = CREDITS_FADE_OUT_STEPS; j >= 1; --j)
        fade_step(demo, CREDITS_FADE_OUT, CREDITS_FADE_OUT_STEPS - j, uint16_t(2 * j));
    music_stop(m, demo.music);
}

}  // namespace sg
