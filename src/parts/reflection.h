// The reflecting object: a shiny object drawn twice each frame, once
// environment-mapped and once with a planar texture, mixed half and half, in
// front of a band picture. In the first scene it mirrors a second object
// falling past; in the second it mirrors the band picture and sinks behind it.
#pragma once

#include <cstdint>

#include "parts/palette_ramps.h"

namespace sg {

// The reflection palette: the band picture, the texture page and the mix
// table. Ramps:
//   0..9      black to deep blue-black, and at 8 the sprite's lapis body;
//   10..63    dark umber to pale peach (the polished metal mixed with the
//             falling object's warm shades), with the sprite's dark outline
//             at 17 and its gold highlight at 24;
//   64..96    the mirrored object's depth shades: far faces deep amber,
//             then gold to pale gold on the nearest, bright so that they
//             stand out mixed into the metal; the light spread over 77..89,
//             the shades its size reaches;
//   97..159   dark stone to sandstone to warm cream (the monuments);
//   160..223  blue-black steel to white (the polished metal's texture);
//   224..255  warm grey to pale champagne (the metal mixed with stone).
inline constexpr RampKey REFLECTION_KEYS[] = {
    {0, 0, 0, 0},      {7, 3, 3, 9},      {8, 14, 22, 50},   {9, 3, 3, 10},
    {10, 4, 3, 3},     {17, 10, 6, 4},    {23, 18, 12, 9},   {24, 63, 52, 20},  {25, 19, 13, 10},
    {44, 40, 28, 22},  {63, 63, 54, 46},
    {64, 8, 1, 0},     {77, 34, 10, 1},   {80, 50, 22, 2},   {83, 60, 36, 5},   {86, 63, 48, 14},
    {89, 63, 58, 32},  {96, 63, 63, 60},
    {97, 6, 4, 3},     {128, 32, 24, 15}, {159, 62, 56, 42},
    {160, 2, 2, 4},    {176, 13, 15, 19}, {200, 37, 39, 43}, {223, 63, 63, 63},
    {224, 24, 23, 22}, {255, 63, 59, 50},
};
inline constexpr Palette REFLECTION_PALETTE = ramp_palette(REFLECTION_KEYS);
inline constexpr uint8_t REFLECTION_DEPTH_FIRST = 64, REFLECTION_DEPTH_LAST = 96;
inline constexpr uint8_t REFLECTION_METAL_FIRST = 160, REFLECTION_METAL_LAST = 223;
inline constexpr uint8_t REFLECTION_TEXTURE_FIRST = 10, REFLECTION_TEXTURE_LAST = 223;

// The part's timing, in music ticks from 0 at its start (no cue). The
// palette fades in over ticks 0..32 (factor 8t). The first scene runs while
// t < 752: the shiny object S rises until tick 180, holds while the
// mirrored object M falls through (180..636), and rises out. The second
// scene runs while t < 1155: S comes down growing until 868 and sinks from
// 1050; the sprite shows for 900..950, the stripe wipe runs from 1115.
constexpr uint32_t REFLECT_FADE_TICKS = 32;
constexpr uint32_t REFLECT_RISE_END = 180;
constexpr uint32_t REFLECT_HOLD_END = 636;
constexpr uint32_t REFLECT_MIX_BAND_FIRST = 200;  // rows 20..179 mixed while 200 <= t < 636
constexpr uint32_t REFLECT_SCENE1_END = 752;
constexpr uint32_t REFLECT_DESCENT_END = 868;
constexpr uint32_t REFLECT_SINK_FIRST = 1050;
constexpr uint32_t REFLECT_SPRITE_FIRST = 900;
constexpr uint32_t REFLECT_SPRITE_LAST = 950;
constexpr uint32_t REFLECT_WIPE_FIRST = 1115;
constexpr uint32_t REFLECT_SCENE2_END = 1155;

constexpr int16_t MIRRORED_CENTRE_X = 128;
constexpr int16_t MIRRORED_SCALE = 230;
constexpr int16_t SHINY_CENTRE_X = 160;
constexpr int16_t SHINY_START_SCALE = 210;

// The mixed rows of the first scene's frame at tick t: {first row, count}.
struct RowBand {
    uint16_t first, rows;
};
RowBand reflection_mix_rows(uint32_t t);

// First scene: the centre y of M and of S at tick t.
int16_t mirrored_centre_y(uint32_t t);
int16_t shiny_centre_y_first_scene(uint32_t t);

// Second scene: S's centre y and scale for tick t, changed from the values
// they had (they hold between 868 and 1050).
void shiny_pose_second_scene(uint32_t t, int16_t& centre_y, int16_t& scale);

struct Demo;
namespace pc {
class Machine;
}

// Lays the 256x255 frame at `frame` (256-byte rows) over the 320-wide
// picture at `picture` as 256x192 at columns 32..287: of each four rows the
// fourth is dropped; pixels of colour 0 are skipped.
void lay_squeezed_frame(pc::Machine& m, uint32_t frame, uint32_t picture);

// The whole part. The part log gets each frame as "scene" (1 or 2), "t",
// "s" (the tick read for M's angles; first scene only), "m_y" (first scene),
// "s_y", "s_scale", "mix_first", "mix_rows", "sprite" (1 when drawn) and
// "wipe" (the wipe step, -1 when none). Each fade-in load is an event
// "palette" with its factor.
void run_reflection(Demo& demo);

}  // namespace sg
