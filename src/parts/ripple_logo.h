// The rippling-logo part: a wordmark and a second word in a rippling band of
// the 320x400 screen.
#pragma once

#include <array>
#include <cstdint>

#include "parts/palette_ramps.h"

namespace sg {

// The ripple palette, shared by both pictures: 0..127 a night ramp from black
// through lapis blue to a pale azure (glow, sky, stars), 128..255 a gold ramp
// from deep umber through gold to warm white (the lettering). Colour 0 is
// black, the background the band fades out into.
inline constexpr RampKey RIPPLE_KEYS[] = {
    {0, 0, 0, 0},        {24, 2, 3, 12},      {56, 6, 12, 32},    {96, 16, 30, 54},   {127, 50, 57, 63},
    {128, 3, 1, 0},      {160, 20, 10, 2},    {196, 44, 28, 7},   {228, 60, 48, 20},  {255, 63, 63, 56},
};
inline constexpr Palette RIPPLE_PALETTE = ramp_palette(RIPPLE_KEYS);

inline constexpr int RIPPLE_BLUE_FIRST = 0, RIPPLE_BLUE_LAST = 127;
inline constexpr int RIPPLE_GOLD_FIRST = 128, RIPPLE_GOLD_LAST = 255;

struct Demo;
namespace pc {
class Machine;
}

// The part's timing, in music ticks since the part's start.
constexpr uint32_t RIPPLE_FADE_IN_LAST_TICK = 60;     // factor 4T up to here
constexpr uint32_t RIPPLE_LOGO_FADE_FIRST_TICK = 328;  // full, fading to black by 360
constexpr uint32_t RIPPLE_LOGO_FADE_LAST_TICK = 360;
constexpr uint32_t RIPPLE_SECOND_WORD_TICK = 370;      // the first frame at or past it switches
constexpr uint32_t RIPPLE_WORD_ON_FIRST_TICK = 379;    // factor 255 up to 400
constexpr uint32_t RIPPLE_WORD_ON_LAST_TICK = 400;
constexpr uint32_t RIPPLE_WORD_FADE_FIRST_TICK = 600;  // full, fading to black by 632
constexpr uint32_t RIPPLE_LAST_TICK = 632;             // the loop ends after the first frame past it
constexpr uint32_t RIPPLE_TICKS_PER_FRAME = 2;         // at least this many ticks a frame

// The waves' travel per frame: ripple_dx moves left by 4 entries, ripple_dy by 2.
constexpr int RIPPLE_DX_STEP = 4;
constexpr int RIPPLE_DY_STEP = 2;

// The band's geometry in one phase.
struct RippleBand {
    uint16_t rows;           // R: output rows computed
    uint16_t plane_bytes;    // N: bytes of each plane shown
    uint16_t screen_offset;  // D: where the band starts in each plane
    uint16_t source_offset;  // Q: where the shown rows start in the output
};
constexpr RippleBand RIPPLE_LOGO_BAND{113, 8'800, 11'280, 3'200};
constexpr RippleBand RIPPLE_WORD_BAND{76, 5'200, 13'440, 3'200};

// The part's own data: the two travelling waves and the band geometry.
struct RippleLogo {
    // ripple_dx[x] = round(13 + 13 sin(2 pi (x + 134) / 160)), 0..26: the
    // sideways displacement of column x, two periods across the screen.
    std::array<uint8_t, 320> ripple_dx{};
    // ripple_dy[y] = 320 round(10 + 10 sin(2 pi (y + 67) / 100)), 0..6,400:
    // the downward displacement of row y in bytes, two periods.
    std::array<uint16_t, 200> ripple_dy{};
    RippleBand band = RIPPLE_LOGO_BAND;
    bool second_phase = false;
};

// The waves and the band at their start (the logo's wide band).
void init_ripple_tables(RippleLogo& r);
// The DAC factor the part loads at tick t (black towards the ripple palette),
// or -1 for a tick at which it loads nothing.
int ripple_palette_factor(uint32_t t);
// Moves both waves on and computes `rows` rows of the band into the output.
void ripple_frame(pc::Machine& m, RippleLogo& r, uint16_t rows);
// One frame at tick t: the palette of that tick, the switch to the second
// word at the first frame with t >= 370, the band computed and copied to the
// screen. The part log gets the frame as "t", "rows", "plane_bytes",
// "screen_offset", "source_offset", "dx0" and "dy0" (the waves' first entries
// as the frame used them), the palette load as event "palette" (its factor)
// and the switch as event "second_word".
void ripple_part_frame(Demo& demo, RippleLogo& r, uint32_t t);
// The whole part: logo band, then the second word's narrower band, and the
// planes cleared at the end.
void run_ripple_logo(Demo& demo);

}  // namespace sg
