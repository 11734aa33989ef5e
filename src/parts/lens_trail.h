// The textured-object-trail and lens part: a textured object with a soft
// trail, then translucent objects over the pre-rendered lens frames.
#pragma once

#include <array>
#include <cstdint>

#include "parts/palette_ramps.h"
#include "show/frame_store.h"

namespace sg {

// The lens palette: the palette of the texture page, the lens frames and the
// mix table. Four 64-colour ramps:
//   0..63     black to deep night blue to lapis (shadows, the night);
//   64..127   lapis to azure to pale ice (painted wall, glass tints);
//   128..191  umber to gold to pale yellow (gilding, warm light);
//   192..255  dark stone to sand to cream (stone, highlights).
// The overlay sprite's colours in this part fall on lapis (3Fh, outline),
// bright gold (B4h, body) and light sand (EBh, highlight).
inline constexpr RampKey LENS_KEYS[] = {
    {0, 0, 0, 0},       {20, 2, 3, 12},     {40, 5, 9, 27},     {63, 9, 18, 42},
    {64, 10, 20, 45},   {96, 20, 37, 58},   {127, 50, 58, 63},
    {128, 4, 2, 0},     {150, 22, 12, 2},   {170, 42, 28, 7},   {180, 52, 38, 11},  {191, 63, 58, 36},
    {192, 5, 4, 3},     {212, 21, 17, 12},  {235, 52, 46, 35},  {255, 63, 62, 58},
};
inline constexpr Palette LENS_PALETTE = ramp_palette(LENS_KEYS);

// The part's timing, in music ticks counted from 0 at the start of each
// scene. The trail starts at song position 0335h (order 3, row 53), draws at
// most one frame per 5 ticks, fades in over ticks 0..32, moves until tick
// 450 and ends with the first frame that leaves the counter at 500 or more.
// The lens scene ends at tick 630; the sprite shows for ticks 250..300, the
// fade-out runs from tick 542.
constexpr uint16_t LENS_START_CUE = 0x0335;
constexpr uint32_t TRAIL_TICKS_PER_FRAME = 5;
constexpr uint32_t TRAIL_FADE_TICKS = 32;
constexpr uint32_t TRAIL_MOTION_TICKS = 450;
constexpr uint32_t TRAIL_TICKS = 500;
constexpr uint32_t LENS_SCENE_TICKS = 630;
constexpr uint32_t LENS_SPRITE_FIRST_TICK = 250;
constexpr uint32_t LENS_SPRITE_LAST_TICK = 300;
constexpr uint32_t LENS_FADE_OUT_TICK = 542;

// The trail object's motion up to tick 450: scale 685 - t/2, centre x
// -55 + t/2, the x and z angles' high bytes 62h + t and B2h + t; after it the
// pose of tick 450. The y angle's high byte stays 82h.
constexpr int16_t TRAIL_START_SCALE = 685;
constexpr int16_t TRAIL_START_CENTRE_X = -55;
constexpr uint8_t TRAIL_START_ROT_X = 0x62;
constexpr uint8_t TRAIL_START_ROT_Z = 0xB2;
constexpr uint8_t TRAIL_ROT_Y = 0x82;
constexpr uint8_t TRAIL_REST_ROT_X = uint8_t(TRAIL_START_ROT_X + TRAIL_MOTION_TICKS);
constexpr uint8_t TRAIL_REST_ROT_Z = uint8_t(TRAIL_START_ROT_Z + TRAIL_MOTION_TICKS);
static_assert(TRAIL_REST_ROT_X == 0x24 && TRAIL_REST_ROT_Z == 0x74);

// The trail's picture band: 150 rows shown from screen row 22.
constexpr uint16_t TRAIL_ROWS = 150;
constexpr uint16_t TRAIL_SCREEN_ROW = 22;
constexpr uint32_t TRAIL_FRAME_BYTES = 320u * TRAIL_ROWS;  // 48,000

// The four trail frames, packed from 0x46BF. Roles: N the new drawing, P1
// and P2 the drawings one and two frames back, M their mix. N, P1 and P2
// trade buffers every frame; M keeps its own.
constexpr std::array<uint16_t, 4> TRAIL_FRAMES = {0x46BF, 0x5277, 0x5E2F, 0x69E7};  // first N, P2, P1, M

struct Demo;
namespace pc {
class Machine;
}

// The part's own state.
struct LensTrail {
    XmsBlock xms;  // a copy of the driver's; only linear_base is read
    uint16_t n = TRAIL_FRAMES[0], p2 = TRAIL_FRAMES[1], p1 = TRAIL_FRAMES[2], m = TRAIL_FRAMES[3];
    uint32_t t = 0;            // the tick of the frame being drawn
    uint32_t rest_frames = 0;  // trail frames drawn from tick 450 on
    int16_t scale = TRAIL_START_SCALE;
    int16_t centre_x = TRAIL_START_CENTRE_X;
    uint8_t rot_x = TRAIL_START_ROT_X, rot_z = TRAIL_START_ROT_Z;
};

// The trail object's pose for the frame of tick t (scale, centre and the x
// and z angles), counting the frame when t >= 450.
void trail_pose(LensTrail& s, uint32_t t);
// After a trail frame: the new drawing becomes P1, P1 becomes P2 and P2's
// buffer takes the next drawing.
void rotate_trail_frames(LensTrail& s);
// The lens frame shown at tick s: frames 0..28 at four ticks each, frame 29
// held, then from tick 525 back from frame 26 to frame 0 at tick 626..629.
// Past tick 629 (the counter may pass 630 between the loop's test and this
// read) it stays on frame 0, where the animation ends.
int lens_frame_number(uint32_t s);
// Lens frame k (0..29) from the frame store into work buffer 0x56BF.
void copy_lens_frame(pc::Machine& m, const LensTrail& s, int k);

// The whole part. The part log gets each trail frame as "scene" 1, "t",
// "scale", "centre_x", "rot_x", "rot_y", "rot_z", "rest_frames" and the
// buffers "n", "p1", "p2", "m" it drew with; each lens frame as "scene" 2,
// "t", "s", "lens_frame", "centre_x", "rot" (all three angles' high byte) and
// "sprite" (1 when the overlay sprite was drawn). Each palette load between
// is an event "palette" with its blend factor (fade-in and fade-out alike).
void run_lens_trail(Demo& demo);

}  // namespace sg
