// The title-cards part: a title strip wiped in, rising while its subtitle
// lights up, wiped out; then a full-screen title picture wiped in under the
// 480-line variant of mode 13h, held and faded to black.
#pragma once

#include <cstdint>

#include "parts/palette_ramps.h"

namespace sg {

// The lit strip palette: 0..47 night to lapis (the strip's band), 48..96
// umber through gold to cream (the title's lettering and rules), 97..111 the
// subtitle's grey ramp from (2,1,2) to (42,38,42); the rest unused, black.
inline constexpr RampKey TITLE_STRIP_KEYS[] = {
    {0, 0, 0, 0},      {20, 2, 4, 14},    {47, 10, 20, 42},  {48, 5, 3, 0},     {66, 26, 15, 3},
    {84, 50, 36, 10},  {96, 63, 60, 44},  {97, 2, 1, 2},     {111, 42, 38, 42},
};
inline constexpr Palette TITLE_LIT_STRIP_PALETTE = ramp_palette(TITLE_STRIP_KEYS);
inline constexpr int TITLE_SUBTITLE_FIRST_COLOUR = 97, TITLE_SUBTITLE_LAST_COLOUR = 111;
inline constexpr int TITLE_BAND_FIRST = 0, TITLE_BAND_LAST = 47, TITLE_GOLD_FIRST = 48, TITLE_GOLD_LAST = 96;
// The strip palette: the lit one with the subtitle's colours black.
inline constexpr Palette TITLE_STRIP_PALETTE = [] {
    Palette p = TITLE_LIT_STRIP_PALETTE;
    for (int c = TITLE_SUBTITLE_FIRST_COLOUR; c <= TITLE_SUBTITLE_LAST_COLOUR; ++c)
        for (int k = 0; k < 3; ++k) p[size_t(3 * c + k)] = 0;
    return p;
}();

// The title picture's palette: 0..95 the night sky from black through deep
// blue to a lapis horizon, 96..175 the dunes from shadowed umber to lit gold
// sand, 176..223 the hourglass's gilt, 224..255 starlight and glass glints.
inline constexpr RampKey TITLE_PICTURE_KEYS[] = {
    {0, 0, 0, 0},       {40, 2, 4, 14},     {95, 12, 22, 44},   {96, 3, 2, 2},      {130, 24, 14, 6},
    {160, 48, 32, 12},  {175, 62, 50, 28},  {176, 6, 3, 0},     {200, 40, 26, 6},   {223, 63, 56, 30},
    {224, 20, 26, 36},  {255, 63, 63, 60},
};
inline constexpr Palette TITLE_PICTURE_PALETTE = ramp_palette(TITLE_PICTURE_KEYS);

struct Demo;

constexpr int TITLE_STRIP_WIDTH = 320, TITLE_STRIP_ROWS = 94;
constexpr uint32_t TITLE_STRIP_BYTES = TITLE_STRIP_WIDTH * TITLE_STRIP_ROWS;  // 30,080
constexpr int TITLE_SUBTITLE_FIRST_ROW = 75, TITLE_SUBTITLE_LAST_ROW = 93;

// The part's timing: the cue, then ticks of each phase.
constexpr uint16_t TITLE_START_CUE = 0x0D00;      // order 13, row 0
constexpr uint16_t TITLE_WIPE_LAST_TICK = 50;      // a wipe's last pass is the first above it
constexpr uint16_t TITLE_RISE_FIRST_TICK = 124;
constexpr uint16_t TITLE_RISE_LAST_TICK = 188;     // the rise ends after a pass at or past it
constexpr uint16_t TITLE_HOLD_TICK = 200;
constexpr uint16_t TITLE_FADE_LAST_TICK = 64;      // the fade ends after a pass at or past it
constexpr int TITLE_STRIP_ROW = 70;                // where the strip is wiped in
constexpr int TITLE_RISE_ROWS = 16;                // it rises one row every 4 ticks, to row 54

// The whole part. The part log gets each pass that shows something as a
// frame: "phase" (0 strip in, 1 rise, 2 strip out, 3 picture in), "t", and
// per phase "step" (the wipe's step), or "row" and "blend" (the rise). The
// fade-out's DAC loads are events "fade" (their t).
void run_title_cards(Demo& demo);

}  // namespace sg
