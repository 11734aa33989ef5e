// The picture interlude between the title cards and the rock-band flight: a
// painted 640x480 picture faded in and out while the songs change. The
// second song is decoded into the work buffers while the first plays, then
// moved into the module area once the first has reached its last order and
// stopped; it starts muted and paces the fade-out with its own ticks.
#pragma once

#include <cstdint>

#include "parts/palette_ramps.h"

namespace sg {

// The interlude palette: the painting's colours, four 64-colour ramps:
//   0..63     black to deep indigo to twilight blue (the night sky, shadows);
//   64..127   dark moss to sage to pale straw (the dunes' far side, reeds);
//   128..191  umber to ochre to sand gold (the lit dunes, the glass's frame);
//   192..255  rose-brown to coral to pale peach (the afterglow, the sand).
inline constexpr RampKey INTERLUDE_KEYS[] = {
    {0, 0, 0, 0},     {24, 6, 5, 18},   {63, 22, 28, 50},
    {64, 3, 5, 3},    {96, 18, 26, 16}, {127, 52, 55, 38},
    {128, 6, 3, 1},   {160, 34, 20, 6}, {191, 63, 52, 28},
    {192, 12, 5, 6},  {224, 46, 24, 20}, {255, 63, 55, 46},
};
inline constexpr Palette INTERLUDE_PALETTE = ramp_palette(INTERLUDE_KEYS);

// The fades run on the music ticks: in until a pass reads a tick above 64
// (factor 4t, so 260 on the last pass), out until a pass reads 63 or more
// (a pass at 64 or more loads nothing).
constexpr uint32_t INTERLUDE_FADE_IN_LAST = 64;
constexpr uint32_t INTERLUDE_FADE_OUT_END = 63;
constexpr uint32_t INTERLUDE_FADE_STEP = 4;
// The first song's last order starts at position 1400h (order 20, row 0).
constexpr uint16_t INTERLUDE_SONG_END_CUE = 0x1400;
// The second module: 318,205 bytes, moved as 79,552 double words.
constexpr uint32_t SECOND_SONG_BYTES = 318'205;
constexpr uint32_t SECOND_SONG_MOVE_DWORDS = 79'552;
static_assert(SECOND_SONG_MOVE_DWORDS == (SECOND_SONG_BYTES + 3) / 4);

struct Demo;

// The fade-in's factor for a pass that read tick t, and the fade-out's
// (-1 for a pass that loads nothing).
uint16_t interlude_fade_in_factor(uint32_t t);
int32_t interlude_fade_out_factor(uint32_t t);

// The whole interlude. The part log gets one frame, the picture shown (with
// the tick count "t" as it stood), and events: "fade_in" with each pass's
// factor, "stop" (the three stops, value 3), "moved" (the bytes moved),
// "started" (the new module's master volume), "fade_out" with each pass's
// factor (-1 for a pass that loads nothing).
void run_picture_interlude(Demo& demo);

}  // namespace sg
