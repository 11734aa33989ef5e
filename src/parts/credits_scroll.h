// The credits scroll, the show's last part: a 640x480 picture in mode 12h
// fades in from black, the credits roll up over it from below the screen,
// and at the second song's last order entry the picture fades back to black
// and the music stops. The picture takes bit planes 0 and 1, the text plane
// 3, so the text passes over the picture without touching it; the text is
// drawn once into a tall one-bit bitmap before it moves.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/catalogue.h"
#include "program/memory_map.h"
#include "parts/credits_font.h"
#include "parts/palette_ramps.h"

namespace sg {

struct Demo;
namespace pc {
class Machine;
}

// The picture palette. A pixel's colour is plane 0 + 2 x plane 1 + 8 x
// plane 3; through the attribute palette of mode 12h colours 0..3 show DAC
// entries 0..3 (the picture: a deep blue, a bright blue, black and a
// bright blue again) and colours 8..11 DAC entries 56..59 (the text, in
// light grey wherever it stands).
inline constexpr RampKey CREDITS_PICTURE_KEYS[] = {
    {0, 0, 0, 19}, {1, 0, 0, 31}, {2, 0, 0, 0}, {3, 0, 0, 30}, {4, 60, 60, 60}, {255, 60, 60, 60},
};
inline constexpr Palette CREDITS_PICTURE_PALETTE = ramp_palette(CREDITS_PICTURE_KEYS);
// The picture's four colours by name, as the content generator paints them.
constexpr uint8_t CREDITS_DEEP_BLUE = 0, CREDITS_BRIGHT_BLUE = 1, CREDITS_BLACK = 2, CREDITS_GLOW_BLUE = 3;


// ---- the screen and the text bitmap ----------------------------------------------
constexpr uint32_t CREDITS_SCREEN_WIDTH = 640;
constexpr uint32_t CREDITS_SCREEN_ROWS = 480;
constexpr uint32_t CREDITS_ROW_BYTES = 80;  // one bit a pixel, most significant bit leftmost
constexpr uint32_t CREDITS_PLANE_BYTES = CREDITS_ROW_BYTES * CREDITS_SCREEN_ROWS;
static_assert(CREDITS_PLANE_BYTES == 38'400);
constexpr uint8_t PICTURE_PLANES[2] = {0x01, 0x02};  // Map Mask values of planes 0 and 1
constexpr uint8_t TEXT_PLANE = 0x08;                 // and of plane 3

// The five work buffers as one bitmap 640 wide and 4096 rows high. Line n
// of the text (from 1) has its top at row 68 (n - 1) and takes 66 rows.
constexpr uint16_t TEXT_BITMAP_PARAGRAPH = STAGING_AREA_PARAGRAPH;
constexpr uint32_t TEXT_BITMAP_ROWS = STAGING_AREA_BYTES / CREDITS_ROW_BYTES;
static_assert(TEXT_BITMAP_ROWS == 4096);
constexpr uint32_t TEXT_LINE_PITCH = FONT_BAND_PITCH;

// ---- the timing -------------------------------------------------------------------
// Every step below waits for one vertical retrace (60 a second in mode 12h).
constexpr uint16_t CREDITS_FADE_IN_STEPS = 255;   // factors 0..254
constexpr uint16_t CREDITS_ROLL_START_CUE = 0x1E00;  // the second song's entry 30
constexpr uint32_t CREDITS_ROLL_IN_FRAMES = 240;     // the text's top from screen row 480 up to row 2
constexpr uint32_t CREDITS_ROLL_FRAMES = 1800;       // then bitmap rows 2k.. at the screen's top
constexpr uint32_t CREDITS_ROLL_ROWS_PER_FRAME = 2;
constexpr uint16_t CREDITS_FADE_OUT_CUE = 0x2800;    // entry 40, the song's last
constexpr uint16_t CREDITS_FADE_OUT_STEPS = 127;     // factors 254, 252, ... 2
// The last frame of the roll shows bitmap rows 3598..4077; they stay until
// the fade-out has run.
constexpr uint32_t CREDITS_LAST_FIRST_ROW = CREDITS_ROLL_ROWS_PER_FRAME * (CREDITS_ROLL_FRAMES - 1);
static_assert(CREDITS_LAST_FIRST_ROW == 3598 && CREDITS_LAST_FIRST_ROW + CREDITS_SCREEN_ROWS <= TEXT_BITMAP_ROWS);

// ---- the credits --------------------------------------------------------------------
// 59 lines, each ended by CR LF; only characters with a glyph.
inline constexpr std::string_view CREDITS_TEXT =
    "SANDGLASS\r\n"
    "\r\n"
    "A SELF-RUNNING SHOW\r\n"
    "FOR A 1990S DOS PC\r\n"
    "\r\n"
    "VGA AND VESA\r\n"
    "GF1 WAVETABLE\r\n"
    "XMS AND MS-DOS\r\n"
    "ALL STAND-INS\r\n"
    "\r\n"
    "\r\n"
    "THE SANDGLASS CREW\r\n"
    "\r\n"
    "CODE\r\n"
    "PICTURES AND OBJECTS\r\n"
    "SONGS AND SAMPLES\r\n"
    "THE STAND-IN PC\r\n"
    "TESTS AND TIMINGS\r\n"
    "\r\n"
    "STANDING ON\r\n"
    "\r\n"
    "DEBIAN\r\n"
    "GNU/LINUX\r\n"
    "GCC\r\n"
    "CLANG\r\n"
    "LLVM\r\n"
    "CMAKE\r\n"
    "NINJA\r\n"
    "GNU MAKE\r\n"
    "PKG-CONFIG\r\n"
    "SDL2\r\n"
    "FFMPEG\r\n"
    "LIBPNG\r\n"
    "ZLIB\r\n"
    "FREETYPE\r\n"
    "QUATTROCENTO\r\n"
    "TERMINUS\r\n"
    "GOOGLETEST\r\n"
    "GOOGLE BENCHMARK\r\n"
    "LIBXMP\r\n"
    "GIFLIB\r\n"
    "EMSCRIPTEN\r\n"
    "NODE.JS\r\n"
    "CHROMIUM\r\n"
    "PYTHON\r\n"
    "BASH\r\n"
    "GIT\r\n"
    "BINUTILS\r\n"
    "GLIBC\r\n"
    "LIBSTDC++\r\n"
    "SANITIZERS\r\n"
    "LIBFUZZER\r\n"
    "APT\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "ALL THE SAND HAS RUN.\r\n"
    "\r\n"
    "\r\n";

constexpr uint32_t CREDITS_LINES = 59;
constexpr uint32_t CREDITS_LAST_WORDS_LINE = 57;  // the last line with text

// The pen advance of a character (0 for one without a glyph).
constexpr uint32_t glyph_advance(char c) { return glyph_of(uint8_t(c)).width(); }

// The width in pixels of the line that starts at `position`.
constexpr uint32_t credits_line_width(std::string_view text, uint32_t position) {
    uint32_t width = 0;
    for (; position < text.size() && text[position] != '\r'; ++position) width += glyph_advance(text[position]);
    return width;
}

namespace credits_detail {
// Checks the text's layout: its lines, its size, the empty lines, the longest
// line, and that every character has a glyph.
constexpr bool layout_holds(std::string_view text) {
    constexpr uint32_t empty_lines[] = {2, 5, 10, 11, 13, 19, 21, 54, 55, 56, 58, 59};
    uint32_t line = 0, position = 0, longest = 0, widest = 0, widest_chars = 0;
    while (position < text.size()) {
        uint32_t end = position;
        while (end < text.size() && text[end] != '\r') {
            if (!has_glyph(uint8_t(text[end]))) return false;
            ++end;
        }
        if (end + 1 >= text.size() || text[end + 1] != '\n') return false;
        ++line;
        const uint32_t chars = end - position;
        bool should_be_empty = false;
        for (uint32_t e : empty_lines) should_be_empty = should_be_empty || e == line;
        if ((chars == 0) != should_be_empty) return false;
        const uint32_t width = credits_line_width(text, position);
        if (chars > longest) longest = chars;
        if (width > widest) {
            widest = width;
            widest_chars = chars;
        }
        position = end + 2;
    }
    return line == CREDITS_LINES && longest == 21 && widest == 593 && widest_chars == 21;
}
}  // namespace credits_detail
static_assert(CREDITS_TEXT.size() == 562);
static_assert(credits_detail::layout_holds(CREDITS_TEXT));
static_assert(CREDITS_LAST_FIRST_ROW + 210 == TEXT_LINE_PITCH * (CREDITS_LAST_WORDS_LINE - 1),
              "the last words stand at screen row 210 when the roll ends");

// Draws the line of `text` that starts at `position` into the bitmap whose
// row 0 is at linear address `destination` (80 bytes a row, rows 0..65 of
// the line), centred: the leftover width shifted right by one, so the odd
// pixel of an uneven leftover goes to the right. Set pixels of the glyphs
// are ORed in; an empty line draws nothing. Returns the position of the
// line's CR (or the text's end). Pixels that would fall outside the 640
// columns are left out, and a character without a glyph takes no room.
uint32_t draw_text_line(pc::Machine& m, std::string_view text, uint32_t position, uint32_t destination);

// The phases of the part as its log gives them.
enum CreditsPhase : int32_t { CREDITS_FADE_IN = 0, CREDITS_ROLL_IN = 1, CREDITS_ROLL = 2, CREDITS_FADE_OUT = 3 };

// The whole part. The part log gets one frame per retrace it waits for:
// "phase" (CreditsPhase), "factor" (the fades' blend factor, -1 while
// rolling), "k" (the frame within its phase), "top" (the screen row of the
// first bitmap row written, 480 - 2k while rolling in, 0 after) and
// "first_row" (the bitmap row written there) and "rows" (the rows
// written). The two waits come as events "cue".
void run_credits_scroll(Demo& demo);

}  // namespace sg
