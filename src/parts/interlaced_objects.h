// The interlaced-objects part: three Gouraud-lit objects, each in its own
// 64-colour block, interleaved line by line on the 320x400 screen.
#pragma once

#include <array>
#include <cstdint>

#include "parts/palette_ramps.h"

namespace sg {

// The interlace palette. Blocks 0..63 (orange to warm white), 64..127 (cyan to
// white) and 128..191 (magenta to pale magenta) are linear ramps through the
// fixed entries at offsets 0, 10, 20, 30, 40, 50 and 63 of each block; the
// part never shows 192..255, which hold a plain grey ramp.
inline constexpr RampKey INTERLACE_KEYS[] = {
    {0, 0, 0, 0},       {10, 13, 6, 0},    {20, 27, 13, 0},   {30, 41, 21, 1},   {40, 53, 31, 11},
    {50, 63, 46, 27},   {63, 63, 63, 54},  {64, 0, 5, 5},     {74, 0, 15, 15},   {84, 0, 25, 25},
    {94, 1, 34, 34},    {104, 5, 43, 43},  {114, 33, 54, 54}, {127, 63, 63, 63}, {128, 0, 0, 0},
    {138, 10, 0, 10},   {148, 21, 0, 22},  {158, 33, 0, 34},  {168, 46, 0, 47},  {178, 57, 6, 57},
    {191, 63, 57, 63},  {192, 0, 0, 0},    {255, 63, 63, 63},
};
inline constexpr Palette INTERLACE_PALETTE = ramp_palette(INTERLACE_KEYS);

// First colour of each object's block.
inline constexpr int INTERLACE_COLOUR_BASE[3] = {0, 64, 128};

// The part's timing: the fly-through starts at song position 013Ah (order 1,
// row 58) and ends after the first frame with t > 600; the finale ends at the
// first frame with t >= 130 since its switch; the last picture is held for
// 40 ticks. Ticks are the music's, counted from 0 at each of those points.
constexpr uint16_t INTERLACE_START_CUE = 0x013A;
constexpr uint16_t INTERLACE_FLYTHROUGH_TICKS = 600;
constexpr uint16_t INTERLACE_FINALE_TICKS = 130;
constexpr uint32_t INTERLACE_HOLD_TICKS = 40;

// Scale: 350 in the fly-through; 1030 - 8t in the finale.
constexpr int16_t INTERLACE_FLYTHROUGH_SCALE = 350;
constexpr int16_t INTERLACE_FINALE_SCALE = 1030;
constexpr int16_t INTERLACE_FINALE_SCALE_STEP = 8;

// Angle steps per drawn frame of the fly-through (rot_z, rot_y, rot_x high bytes).
inline constexpr uint8_t INTERLACE_ANGLE_STEPS[3][3] = {{3, 1, 2}, {3, 4, 2}, {4, 3, 2}};

struct Demo;
namespace pc {
class Machine;
}

// One object's slot: where it is, where it is drawn, and its angles (high
// bytes only: steps of 1/256 turn).
struct InterlaceSlot {
    uint16_t source = 0;  // paragraph of the object
    uint16_t frame = 0;   // paragraph of its 320x133 frame
    uint8_t colour_base = 0;
    int16_t centre_x = 0;
    int16_t centre_y = 0;
    uint8_t rot_z = 0, rot_y = 0, rot_x = 0;
};

struct InterlacedObjects {
    std::array<InterlaceSlot, 3> slots{};
    uint16_t t = 0;      // ticks of the current phase (low 16 bits)
    bool finale = false;
    int16_t scale = INTERLACE_FLYTHROUGH_SCALE;
};

// Centres in the fly-through at tick t.
void interlace_flythrough_centres(InterlacedObjects& s, uint16_t t);
// Switches to the finale: the objects side by side, a quarter turn about x,
// and the finale's geometry for its tick 0.
void interlace_enter_finale(InterlacedObjects& s);
// The finale's scale and outer centres at tick t since the switch.
void interlace_finale_geometry(InterlacedObjects& s, uint16_t t);
// The three frames (0x66BF, 0x76BF, 0x86BF) onto the screen interleaved:
// frame k's row r on display line 3r + k, columns 0..315.
void interlace_copy_frames(pc::Machine& m);
// The whole part: fly-through, finale, hold. The part log gets each frame as
// "t", "finale" (0 or 1), "scale", and per object k "x<k>", "y<k>", "rz<k>",
// "ry<k>", "rx<k>" and "colour<k>", as the frame was drawn.
void run_interlaced_objects(Demo& demo);

}  // namespace sg
