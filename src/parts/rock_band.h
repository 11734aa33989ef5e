// The flight along the rock band: the camera flies round a closed loop beside
// a rock-textured band under a turning sky plane (a starry nebula above a flat
// ground), on the second song restarted from its beginning. The view starts
// to roll with the heading, narrows, turns half round and fades out; the
// overlay sprite shows for a while near the end.
#pragma once

#include <array>
#include <cstdint>

#include "parts/palette_ramps.h"

namespace sg {

// The scene palette. Ramps:
//   0..47     black, lapis, violet, rose and a gold glow (the nebula);
//   48        the flat ground below the horizon, a night indigo that sets
//             off the band's warm rock;
//   49..63    dim blue to white (the stars);
//   64..159   near-black umber to red sandstone, ochre and pale sand (the rock);
//   160..239  dark mauve to grey stone to cream (the rock in cool light);
//   240..255  the darkest browns (cracks and hollows).
// The overlay sprite takes F8h (dark), 83h (sandstone) and DCh (cream).
inline constexpr RampKey ROCK_BAND_KEYS[] = {
    {0, 0, 0, 0},      {1, 1, 1, 3},      {14, 4, 7, 20},    {26, 14, 9, 30},   {37, 36, 14, 32},
    {47, 62, 46, 30},  {48, 8, 7, 17},    {49, 14, 18, 30},  {63, 63, 63, 63},
    {64, 3, 1, 1},     {90, 22, 9, 4},    {120, 44, 22, 10}, {140, 56, 36, 18}, {159, 63, 55, 40},
    {160, 5, 4, 6},    {185, 20, 15, 20}, {205, 38, 30, 30}, {220, 58, 52, 44}, {239, 63, 61, 56},
    {240, 2, 1, 1},    {255, 16, 10, 8},
};
inline constexpr Palette ROCK_BAND_PALETTE = ramp_palette(ROCK_BAND_KEYS);
inline constexpr uint8_t ROCK_GROUND_COLOUR = 48;
inline constexpr uint8_t ROCK_NEBULA_LAST = 47;
inline constexpr uint8_t ROCK_STAR_FIRST = 49, ROCK_STAR_LAST = 63;
inline constexpr uint8_t ROCK_TEXTURE_FIRST = 64, ROCK_TEXTURE_LAST = 255;

// The part's clock is the second song's tick count from 0 at its restart
// (T, its low 16 bits). The palette fades in while T <= 32 (factor 8T) and
// out from T = 1800 (factor 8 (32 - (T - 1800)), 16 at T = 1830). The roll
// follows the heading from T = 371; the view narrows over T = 800..940 and
// turns half round over T = 1220..1348. h = T / 2: the sprite shows while
// 800 <= h <= 825, and the part ends after the first frame with h >= 915.
constexpr uint16_t ROCK_FADE_IN_LAST = 32;
constexpr uint16_t ROCK_FADE_OUT_FIRST = 1800;
constexpr uint16_t ROCK_ROLL_FIXED_LAST = 370;
constexpr uint16_t ROCK_ZOOM_FIRST = 800;
constexpr uint16_t ROCK_ZOOM_LAST = 940;
constexpr uint16_t ROCK_TURN_FIRST = 1220;
constexpr uint16_t ROCK_TURN_LAST = 1348;
constexpr uint16_t ROCK_SPRITE_FIRST_H = 800;
constexpr uint16_t ROCK_SPRITE_LAST_H = 825;
constexpr uint16_t ROCK_END_H = 916;  // frames go on while h + 1 < 916

// The sky zoom value Z (s = Z >> 4 texels per 160 pixels) and the band's
// projection scale before the zoom.
constexpr uint32_t SKY_ZOOM_START = 0xF23;
constexpr int16_t ROCK_SCALE_START = 160;
constexpr uint16_t ROCK_FIXED_ROLL = 0x8080;  // until the roll starts; its low byte is rewritten
constexpr uint8_t SKY_FIXED_ANGLE = 0x80;     // the sky's angle until then: sky at the top
constexpr uint16_t SKY_BASE = 0x8080;         // the map point the sky turns about (rows 127 | 128)

constexpr int CAMERA_POINTS = 60;
struct PathPoint {
    int16_t x, z;
};
// The camera's loop, one point every 8 ticks (480 ticks a round).
inline constexpr std::array<PathPoint, CAMERA_POINTS> camera_path = {{
    {58, -307},   {88, -297},   {119, -287},  {149, -272},  {176, -257},  {195, -234},  {213, -209},
    {221, -180},  {221, -148},  {217, -116},  {212, -83},   {212, -51},   {215, -21},   {228, 7},
    {240, 38},    {248, 69},    {248, 98},    {249, 130},   {243, 163},   {233, 192},   {217, 220},
    {199, 247},   {182, 277},   {156, 303},   {132, 325},   {105, 345},   {78, 358},    {50, 363},
    {23, 358},    {-3, 346},    {-32, 330},   {-63, 315},   {-95, 309},   {-124, 295},  {-157, 284},
    {-190, 272},  {-214, 257},  {-229, 232},  {-243, 205},  {-247, 176},  {-243, 148},  {-231, 119},
    {-220, 87},   {-204, 55},   {-191, 25},   {-186, -9},   {-187, -42},  {-189, -75},  {-189, -109},
    {-188, -139}, {-184, -170}, {-174, -200}, {-158, -228}, {-139, -254}, {-113, -280}, {-91, -298},
    {-64, -313},  {-35, -322},  {-7, -321},   {22, -315},
}};
// The camera's heading at each path point (65,536 a turn).
inline constexpr std::array<uint16_t, CAMERA_POINTS> camera_heading = {
    0xCE00, 0xCFF4, 0xD4A4, 0xDA80, 0xE444, 0xEB4C, 0xF8F8, 0x01F4, 0x044C, 0x044C, 0x0190, 0xF95C,
    0xF380, 0xF380, 0xF8F8, 0xFE0C, 0xFF9C, 0x07D0, 0x0E10, 0x125C, 0x14B4, 0x1770, 0x206C, 0x238C,
    0x283C, 0x3264, 0x3F48, 0x4CF4, 0x5334, 0x52D0, 0x5014, 0x4CF4, 0x5014, 0x4D58, 0x5460, 0x5FB4,
    0x6B08, 0x733C, 0x8020, 0x89E4, 0x8EF8, 0x8E94, 0x9088, 0x8B10, 0x846C, 0x80E8, 0x7FBC, 0x8020,
    0x8408, 0x88B8, 0x8E94, 0x959C, 0x9BDC, 0xA1B8, 0xA730, 0xAF00, 0xB66C, 0xC030, 0xC738, 0xCABC,
};

// byte_sine: 256 signed bytes, one period of amplitude 127. Stored as its
// first quarter (entries 0..64); the rest follows from the symmetries
// entry 64 + i = entry 64 - i and entry 128 + i = -entry i.
inline constexpr std::array<int8_t, 65> BYTE_SINE_QUARTER = {
    0,   3,   6,   9,   12,  15,  18,  21,  24,  28,  31,  34,  37,  40,  43,  46,  48,
    51,  54,  57,  60,  63,  65,  68,  71,  73,  76,  78,  81,  83,  85,  88,  90,  92,
    94,  96,  98,  100, 102, 104, 106, 108, 109, 111, 112, 114, 115, 117, 118, 119, 120,
    121, 122, 123, 124, 124, 125, 126, 126, 127, 127, 127, 127, 127, 127,
};
inline constexpr std::array<int8_t, 256> byte_sine = [] {
    std::array<int8_t, 256> t{};
    for (int i = 0; i < 128; ++i) t[size_t(i)] = BYTE_SINE_QUARTER[size_t(i <= 64 ? i : 128 - i)];
    for (int i = 0; i < 128; ++i) t[size_t(128 + i)] = int8_t(-t[size_t(i)]);
    return t;
}();

// What the frame of tick T is drawn with, as the frame loop works it out
// from T alone. `fade` is the palette factor loaded (-1: none).
struct RockFrame {
    uint16_t t = 0;
    uint16_t h = 0;
    int k = 0, f = 0;               // path point and quarter step
    int16_t offset_x = 0, offset_z = 0;
    uint16_t heading = 0;
    uint16_t rot_y = 0, rot_z = ROCK_FIXED_ROLL;
    uint8_t sky_angle = SKY_FIXED_ANGLE;
    uint16_t sky_base = SKY_BASE;
    int16_t scale = ROCK_SCALE_START;
    uint32_t zoom = SKY_ZOOM_START;  // Z
    int32_t fade = -1;
    bool sprite = false;
};

// The frame of tick t from the one before it (`held`: the zoom, scale and
// roll word as the last frame left them).
RockFrame rock_band_frame(uint16_t t, const RockFrame& held);

// The fade-out factor at T >= 1800: 8 (32 - (T - 1800)), never below 0 (a
// frame that reads T > 1832 loads black, not a wrapped factor).
uint16_t rock_band_fade_out_factor(uint16_t t);

// p = e / s rounded to the nearest integer, halves away from zero, the way
// the sky plane computes it: q = e / s truncated, plus (2 (e - q s)) / s
// truncated.
int32_t sky_rounded_quotient(int32_t e, int32_t s);

// The sky plane's map offsets for one frame: 320 column offsets and 200 row
// offsets (modulo 65,536) for zoom Z and the 8-bit angle.
struct SkyOffsets {
    std::array<uint16_t, 320> col{};
    std::array<uint16_t, 200> row{};
};
SkyOffsets sky_plane_offsets(uint32_t zoom, uint8_t angle);

namespace pc {
class Machine;
}
struct Demo;

// Fills all 64,000 pixels of the frame (buffer 0x56BF) with the sky map
// (buffer 0x86BF, one linear 65,536-byte array) rotated by `angle` and
// scaled by Z about the map offset `base`: pixel (x, y) is
// map[(base + row[y] + col[x]) mod 65,536].
void draw_sky_plane(pc::Machine& m, uint32_t zoom, uint8_t angle, uint16_t base);

// The whole part. The part log gets each frame with the keys "t", "h", "k",
// "f", "offset_x", "offset_z", "heading", "rot_y", "rot_z", "sky_angle",
// "sky_base", "scale", "zoom", "fade" (-1 when no palette was loaded) and
// "sprite"; the song's restart is an event "restart" with the master volume.
void run_rock_band(Demo& demo);

}  // namespace sg
