// The sliding picture: a 320x400 painting in the unchained 400-line mode
// slides down into view on a music cue while its palette fades in, stands
// while 64 frames of a turning object are rendered off screen into the frame
// store (the endless zoom plays them back), and on a second cue slides on
// down out of view while the palette fades to black.
#pragma once

#include <array>
#include <cstdint>

#include "parts/palette_ramps.h"
#include "show/frame_store.h"

namespace sg {

// The picture palette. Colour 0 is black: the planes' tail below the
// picture shows it. Ramps:
//   0..63     black to deep lapis to a pale dawn blue (the sky);
//   64..127   dark umber to sandstone to cream (the temple's stone);
//   128..191  ember to orange gold to pale gold (the sun disc, its wings, the light);
//   192..223  near-black to palm green to olive;
//   224..255  dusk violet to rose (the long shadows, the haze).
inline constexpr RampKey SLIDING_PICTURE_KEYS[] = {
    {0, 0, 0, 0},      {22, 3, 6, 22},    {42, 14, 22, 46},  {63, 46, 48, 58},
    {64, 4, 3, 2},     {88, 20, 14, 9},   {108, 40, 30, 19}, {127, 63, 57, 45},
    {128, 8, 3, 0},    {150, 34, 14, 2},  {170, 55, 35, 8},  {191, 63, 61, 42},
    {192, 1, 3, 2},    {208, 8, 20, 10},  {223, 34, 42, 18},
    {224, 6, 3, 10},   {240, 24, 14, 28}, {255, 54, 34, 38},
};
inline constexpr Palette SLIDING_PICTURE_PALETTE = ramp_palette(SLIDING_PICTURE_KEYS);

// slide_table: 128 bytes rising from 0 to 127 and falling back, a half sine
// arc (the first half of the rock band's byte_sine, kept here as well).
inline constexpr std::array<uint8_t, 128> slide_table = {
    0,   3,   6,   9,   12,  15,  18,  21,  24,  28,  31,  34,  37,  40,  43,  46,  48,  51,  54,
    57,  60,  63,  65,  68,  71,  73,  76,  78,  81,  83,  85,  88,  90,  92,  94,  96,  98,  100,
    102, 104, 106, 108, 109, 111, 112, 114, 115, 117, 118, 119, 120, 121, 122, 123, 124, 124, 125,
    126, 126, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 126, 126, 125, 124, 124, 123,
    122, 121, 120, 119, 118, 117, 115, 114, 112, 111, 109, 108, 106, 104, 102, 100, 98,  96,  94,
    92,  90,  88,  85,  83,  81,  78,  76,  73,  71,  68,  65,  63,  60,  57,  54,  51,  48,  46,
    43,  40,  37,  34,  31,  28,  24,  21,  18,  15,  12,  9,   6,   3,
};

// The cues (order << 8 | row) and the slides' ticks: the slide-in runs from
// tick 0 until a pass has read 64 (fade factor 4T), the slide-out from tick
// 64 until a pass has read 128 (factor 4 (T - 64)).
constexpr uint16_t SLIDE_IN_CUE = 0x0900;
constexpr uint16_t SLIDE_OUT_CUE = 0x0D00;
constexpr uint16_t SLIDE_IN_LAST_TICK = 64;
constexpr uint16_t SLIDE_OUT_FIRST_TICK = 64;
constexpr uint16_t SLIDE_OUT_LAST_TICK = 128;
constexpr int PICTURE_LINES = 400;

// The object frames: frame i turned by i/64 of a turn (rot_x high byte 4i),
// its projection centre at column 108, row 107 of a 208x200 frame whose last
// row is never drawn.
constexpr int OBJECT_FRAME_WIDTH = 208, OBJECT_FRAME_HEIGHT = 200;
static_assert(OBJECT_FRAME_WIDTH * OBJECT_FRAME_HEIGHT == int(RENDERED_FRAME_BYTES));
constexpr int16_t OBJECT_CENTRE_X = 108, OBJECT_CENTRE_Y = 107;
constexpr uint8_t OBJECT_COLOUR_BASE = 0xC0;  // lit shades from here: C2h..F6h with this object

// The slide's distance y (0..396 lines) at tick t, and the display start
// lines of the two slides: 400 - y coming in, y - 400 going out.
int slide_distance(uint16_t t);
int slide_in_line(uint16_t t);
int slide_out_line(uint16_t t);
// The fade factors of a pass that read tick t, never past 256 (a pass that
// skips a tick on a slow machine ends on the full palette or on black, not
// on a wrapped one).
uint16_t slide_in_fade(uint16_t t);
uint16_t slide_out_fade(uint16_t t);
// The display start in sixteenths of a line, as set_display_start takes it:
// a negative line wraps in 16 bits, which wraps the start address in the
// 64 KB plane.
uint16_t display_start_x16(int line);
// rot_x of object frame i: (4i mod 256) x 256.
uint16_t object_frame_rot_x(int i);

struct Demo;

// The whole part, with the driver's XmsBlock (demo.driver.xms), of which it
// keeps a copy. The part log gets each pass of the slides as "phase" 1 (in)
// or 3 (out) with "t", "fade" and "line" (the display start line), and each
// object frame as "phase" 2 with "frame" and "rot_x".
void run_sliding_picture(Demo& demo);

}  // namespace sg
