// The blended object and the closing picture. A flat extruded object spins
// about all three axes in 320x200, drawn twice a frame, environment-mapped
// and planar-textured, and the two drawings mixed half and half through the
// scene palette's mix table, so it looks textured and glossy at once. It
// drops in from above while the palette fades in; later the two halves of a
// picture slide in from the top and bottom edges and close over it; then the
// screen flashes white and fades into the full-colour version of the same
// picture, which fades to black on a music cue.
#pragma once

#include <cstdint>

#include "program/memory_map.h"
#include "parts/palette_ramps.h"

namespace sg {

// The scene palette: the object's two textures, their mixes and the closing
// picture. Ramps:
//   0         black (the background);
//   1..15     umber to sand to ivory (the environment map's light);
//   16..63    night to lapis to pale sky (the environment map, inlays);
//   64..127   dark bronze to gold to pale gold (the planar texture);
//   128..159  the picture's dawn sky, indigo to rose to pale yellow;
//   160..191  its stone, umber to ochre to cream;
//   192..223  its palms and fields, near-black green to sage;
//   224..255  its river, dusk blue to pale teal.
// The overlay sprite's colours fall on dark lapis (18h, outline), sand (07h,
// body) and ivory (0Fh, highlight).
inline constexpr RampKey BLENDED_SCENE_KEYS[] = {
    {0, 0, 0, 0},
    {1, 5, 3, 2},       {7, 38, 30, 18},    {15, 63, 61, 54},
    {16, 1, 1, 4},      {24, 4, 8, 22},     {44, 14, 28, 50},   {63, 50, 60, 63},
    {64, 5, 3, 1},      {88, 34, 20, 5},    {110, 58, 43, 14},  {127, 63, 60, 40},
    {128, 4, 3, 14},    {140, 26, 14, 30},  {150, 56, 30, 30},  {159, 63, 58, 36},
    {160, 5, 3, 2},     {176, 38, 24, 12},  {191, 63, 56, 42},
    {192, 1, 3, 1},     {208, 12, 22, 8},   {223, 40, 48, 28},
    {224, 2, 4, 10},    {240, 14, 26, 36},  {255, 50, 60, 58},
};
inline constexpr Palette BLENDED_SCENE_PALETTE = ramp_palette(BLENDED_SCENE_KEYS);
inline constexpr uint8_t BLENDED_ENV_FIRST = 1, BLENDED_ENV_LAST = 63;
inline constexpr uint8_t BLENDED_PLANAR_FIRST = 16, BLENDED_PLANAR_LAST = 127;
inline constexpr uint8_t BLENDED_PICTURE_FIRST = 128;

// The picture palette: the final picture's colours, the same four ramps of
// the painting in 64 steps each:
//   0..63     indigo to rose to pale yellow (the dawn sky, the sun);
//   64..127   umber to ochre to cream (the stone);
//   128..191  near-black green to sage to straw (palms and fields);
//   192..255  dusk blue to teal to pale aqua (the river).
inline constexpr RampKey BLENDED_PICTURE_KEYS[] = {
    {0, 0, 0, 0},       {4, 4, 3, 14},      {24, 26, 14, 30},   {44, 56, 30, 30},   {63, 63, 60, 40},
    {64, 4, 2, 1},      {96, 38, 24, 12},   {127, 63, 58, 46},
    {128, 0, 2, 0},     {160, 12, 22, 8},   {191, 46, 52, 32},
    {192, 1, 3, 9},     {224, 14, 26, 36},  {255, 52, 62, 60},
};
inline constexpr Palette BLENDED_PICTURE_PALETTE = ramp_palette(BLENDED_PICTURE_KEYS);

// All white: the flash before the final picture.
inline constexpr Palette WHITE_PALETTE = [] {
    Palette p{};
    for (uint8_t& v : p) v = 63;
    return p;
}();

// The part's timing, in music ticks from 0 at the cue (position 171Ah): the
// object drops in over ticks 0..128 while the palette fades in (factor 2T),
// spins, carries the sprite over 285..345 and is closed in by the picture's
// halves over 400..500; the frame loop ends after the first frame with T at
// least 499. The white flash fades into the final picture by 16T until a
// pass reads 15, the picture is held until position 1B00h, and fades to
// black by 8T until a pass reads 31.
constexpr uint16_t BLENDED_START_CUE = 0x171A;
constexpr uint16_t BLENDED_FADE_OUT_CUE = 0x1B00;
constexpr uint32_t BLENDED_DROP_TICKS = 128;
constexpr uint32_t BLENDED_OBJECT_LAST = 499;
constexpr uint32_t BLENDED_DOORS_FIRST = 400;
constexpr uint32_t BLENDED_DOORS_LAST = 500;
constexpr uint32_t BLENDED_SPRITE_FIRST = 285;
constexpr uint32_t BLENDED_SPRITE_LAST = 345;
constexpr uint32_t BLENDED_FLASH_END = 15;
constexpr uint32_t BLENDED_FLASH_STEP = 16;
constexpr uint32_t BLENDED_FADE_OUT_END = 31;
constexpr uint32_t BLENDED_FADE_OUT_STEP = 8;
constexpr int16_t BLENDED_START_CENTRE_Y = -156;

// The object drops from centre y -156 by two rows a tick to 100 at tick 128.
constexpr int16_t blended_centre_y(uint32_t t) { return int16_t(BLENDED_START_CENTRE_Y + 2 * int32_t(t)); }

// The frame the object is drawn into, then mixed in place and shown.
constexpr uint16_t BLENDED_FRAME = WORK_BUFFER_3;

struct Demo;
namespace pc {
class Machine;
}

// Rows n..99 of the closing picture (frame store offset XMS_PICTURE + 320 r,
// linear_base the store's) to frame rows 0..99 - n and rows 100..199 - n to
// frame rows 100 + n..199, n = 100 down to 0; the frame's other rows stay.
// n = 100 copies nothing, n = 0 the whole picture.
void close_picture_doors(pc::Machine& m, uint32_t linear_base, uint32_t n, uint16_t frame);

// The whole part. The part log gets each frame as "t", "centre_y", "rot"
// (the angles' high byte it was drawn with), "object" (1 when drawn),
// "doors" (close_picture_doors' n, -1 for none) and "sprite". Events:
// "palette" with each fade-in factor, "flash" when the white palette is
// loaded, "picture" with each fade factor towards the picture palette,
// "fade_out" with each factor towards black.
void run_blended_object_part(Demo& demo);

}  // namespace sg
