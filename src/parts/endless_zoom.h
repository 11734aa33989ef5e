// The endless zoom: three 256x256 pictures nested one inside another, each
// with a single transparent texel at its centre through which the next is
// seen 256 times smaller. The view turns and zooms in geometrically; after a
// factor of 256 the inner picture has the size the outer one had, the roles
// move on by one picture and the zoom goes on without a seam (1 holds 2, 2
// holds 3, 3 holds 1). Over it the pre-rendered object frames slide in from
// the right and later twist, the overlay sprite passes, and the palette
// fades in at the start and out at the end.
#pragma once

#include <array>
#include <cstdint>

#include "engine3d/sine_table.h"
#include "program/memory_map.h"
#include "parts/palette_ramps.h"

namespace sg {

// The texture palette: the zoom pictures' colours and the object frames'
// light ramp, which starts at colour C0h and runs on past FFh into 01h..28h
// for the brightest faces. Ramps:
//   0         black: the transparent texel, never shown as itself;
//   1..40     pale gold to white (the object's brightest faces, star cores);
//   41..104   night to lapis to pale azure (skies, the eye's iris);
//   105..152  deep violet to orchid to rose (the nebula);
//   153..191  ember red to orange to pale yellow (the sun's fire);
//   192..255  dark bronze to gold to pale gold (the object, gilding).
// The overlay sprite's colours fall on violet (7Dh, outline), orange (ADh,
// body) and pale yellow (BEh, highlight).
inline constexpr RampKey ZOOM_TEXTURE_KEYS[] = {
    {0, 0, 0, 0},       {1, 63, 56, 34},    {40, 63, 63, 60},
    {41, 1, 1, 5},      {60, 4, 7, 22},     {84, 12, 24, 48},   {104, 44, 56, 63},
    {105, 3, 1, 7},     {125, 24, 8, 32},   {140, 44, 20, 48},  {152, 62, 42, 52},
    {153, 8, 1, 1},     {173, 52, 22, 4},   {190, 63, 56, 24},  {191, 63, 60, 36},
    {192, 3, 2, 1},     {216, 30, 17, 5},   {240, 56, 40, 13},  {255, 63, 55, 31},
};
inline constexpr Palette ZOOM_TEXTURE_PALETTE = ramp_palette(ZOOM_TEXTURE_KEYS);
inline constexpr uint8_t ZOOM_WHITE_FIRST = 1, ZOOM_WHITE_LAST = 40;
inline constexpr uint8_t ZOOM_SKY_FIRST = 41, ZOOM_SKY_LAST = 104;
inline constexpr uint8_t ZOOM_VIOLET_FIRST = 105, ZOOM_VIOLET_LAST = 152;
inline constexpr uint8_t ZOOM_FIRE_FIRST = 153, ZOOM_FIRE_LAST = 191;
inline constexpr uint8_t ZOOM_GOLD_FIRST = 192, ZOOM_GOLD_LAST = 255;
// The colour of every picture's border and of the texels around its
// transparent one, so that an inner picture meets the outer without a seam.
constexpr uint8_t ZOOM_NIGHT = 41;

// zoom_sine: entry i = round(32767 sin(2 pi i / 4096)).
inline constexpr std::array<int16_t, 4096> zoom_sine = engine3d::make_sine_table(32767.0);

// The zoom centre in 8.16 texels (only the low 24 bits take part): texel 128
// plus 0x8080/65536, which is also the centre of the inner picture, since
// the inner picture is sampled one byte further down the same coordinate.
constexpr uint32_t ZOOM_CENTRE = 0x80808080;
// s0: with it one screen pixel steps about 0.56 texel.
constexpr uint32_t ZOOM_START_SCALE = 0x1200000;
// The table stops before the first scale below this (s0 / 256).
constexpr uint32_t ZOOM_SCALE_FLOOR = 0x12000;

namespace zoom_detail {
constexpr uint32_t next_scale(uint32_t s) { return uint32_t(uint64_t(s) * 198 / 200); }
constexpr int count_scales() {
    int n = 0;
    for (uint32_t s = next_scale(ZOOM_START_SCALE); s >= ZOOM_SCALE_FLOOR; s = next_scale(s)) ++n;
    return n;
}
}  // namespace zoom_detail

// zoom_scale_table: s1, s2, ... with s(k+1) = floor(s(k) * 198 / 200) from
// s0, up to the last that is not below ZOOM_SCALE_FLOOR. Two entries a tick:
// one pass, s0 to about s0/256, takes about 276 ticks.
constexpr int ZOOM_SCALE_COUNT = zoom_detail::count_scales();
static_assert(ZOOM_SCALE_COUNT == 551);
inline constexpr std::array<uint32_t, ZOOM_SCALE_COUNT> zoom_scale_table = [] {
    std::array<uint32_t, ZOOM_SCALE_COUNT> t{};
    uint32_t s = ZOOM_START_SCALE;
    for (uint32_t& e : t) e = s = zoom_detail::next_scale(s);
    return t;
}();

// The three pictures and the frame under construction.
constexpr std::array<uint16_t, 3> ZOOM_PICTURES = {WORK_BUFFER_1, WORK_BUFFER_2, WORK_BUFFER_3};
constexpr uint16_t ZOOM_FRAME = WORK_BUFFER_4;

// The part's timing. Phase 1 (the zoom alone, fading in over ticks 0..64 by
// 4t) runs until song position 0F00h, phase 2 (the object slides in; the
// sprite from T0 + 364 to T0 + 449) until 1100h, phase 3 (the twist; the
// fade-out from d = 896 by 4(d - 896)) until 161Eh.
constexpr uint16_t ZOOM_SLIDE_CUE = 0x0F00;
constexpr uint16_t ZOOM_TWIST_CUE = 0x1100;
constexpr uint16_t ZOOM_END_CUE = 0x161E;
constexpr uint32_t ZOOM_FADE_IN_TICKS = 64;
constexpr uint32_t ZOOM_FADE_STEP = 4;
constexpr uint32_t ZOOM_OBJECT_WIDTH = 208;  // W stops growing here
constexpr uint32_t ZOOM_SLIDE_TICKS = 264;   // and X here
constexpr uint32_t ZOOM_SPRITE_FIRST = 364;
constexpr uint32_t ZOOM_SPRITE_LAST = 449;
constexpr uint32_t ZOOM_FADE_OUT_D = 896;

namespace pc {
class Machine;
}
struct Demo;

// The zoom's state between frames: the front picture (sampled first) and the
// back one (seen through the front's transparent texel), as indices 0..2 of
// ZOOM_PICTURES; the table base; the scale the next frame is drawn with, and
// its table entry (k; the first frame uses the table's last value).
struct ZoomState {
    int front = 0, back = 1;
    uint32_t base = 0;
    int k = ZOOM_SCALE_COUNT - 1;
    uint32_t scale = zoom_scale_table[ZOOM_SCALE_COUNT - 1];
};

// The per-pixel step in 8.16 texels for tick t at scale s: a and b, the
// sines of the view's angle (one turn every 512 ticks) times s / 2^24.
struct ZoomPixelStep {
    int32_t a = 0, b = 0;
};
ZoomPixelStep zoom_step(uint32_t scale, uint32_t t);

// Draws the 320x200 zoom with this step into the frame at ZOOM_FRAME, front
// and back being paragraphs of 256x256 pictures: the front's texel at bits
// 16..23 of u and v unless it is 0, the back's at bits 8..15 where it is.
void draw_zoom(pc::Machine& m, uint16_t front, uint16_t back, ZoomPixelStep step);

// After a frame of tick t: k = 2t - base; at the end of the table the base
// moves on by its length and both pictures by one; the scale is table[k].
void advance_zoom_table(ZoomState& z, uint32_t t);

// One frame of the zoom at tick t into ZOOM_FRAME with the state's scale and
// pictures; then the table step for the next frame.
void render_zoom_frame(pc::Machine& m, ZoomState& z, uint32_t t);

// The first w bytes of row r of object frame f (frame store offset
// 41,600 f + 208 r, linear_base the store's) to the zoom frame at offset
// `dest`, colour 0 skipped.
void draw_object_row(pc::Machine& m, uint32_t linear_base, uint32_t f, uint32_t r, uint32_t w, uint16_t dest);

// Rows 199..1 of the object, each at column 320 - x of the screen row above
// it, w columns wide; the frames run from fb at the bottom to ft at the top
// (positions in ticks, four ticks a frame, ft >= fb), stepped row by row
// with a 16.16 accumulator.
void draw_object_rows(pc::Machine& m, uint32_t linear_base, uint32_t fb, uint32_t ft, uint32_t w, uint32_t x);

// The twist's frame positions for tick t, d ticks into the twist.
struct ObjectFrames {
    uint32_t fb = 0, ft = 0;
};
ObjectFrames twist_frames(uint32_t t, uint32_t d);

// The whole part. The part log gets each frame as "phase" (1..3), "t",
// "k" (the table entry of the scale it was drawn with), "front" and "back"
// (pictures 1..3), "w", "x", "fb", "ft" (0 in phase 1), "d" (-1 outside
// phase 3) and "sprite" (1 when drawn). Each palette blend is an event "palette"
// with its factor (the fade-out's as "fade_out"); the full palette loaded at
// the end of phase 1 is an event "palette_set".
void run_zoom_part(Demo& demo);

}  // namespace sg
