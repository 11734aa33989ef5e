// The swirling-portrait part: a painted portrait shown at 640x480, then the
// same portrait built from 94 rings of pixels round (160, 99) in mode 13h,
// each ring turned along itself by a swinging amount, mixed 50/50 with a
// second layer (itself on a wobble, later a zoomed copy of itself).
#pragma once

#include <array>
#include <cstdint>

#include "parts/palette_ramps.h"
#include "show/frame_store.h"

namespace sg {

// The portrait's colours, four 64-colour ramps:
//   0..63     black through night blue to a dusky lapis (the background);
//   64..127   dark umber stone through sandstone to warm cream (the face);
//   128..191  umber through gold to pale yellow (the headdress's gold bands);
//   192..255  night through lapis to azure (its blue bands, the collar).
// The 640x480 picture and the rings show the same portrait, so the picture
// palette and the ring palette are the same 256 colours; the mix table is
// made for the ring palette.
inline constexpr RampKey PORTRAIT_KEYS[] = {
    {0, 0, 0, 0},       {24, 2, 3, 9},      {48, 5, 8, 20},     {63, 9, 13, 28},
    {64, 3, 2, 1},      {84, 17, 11, 6},    {104, 37, 27, 16},  {118, 52, 42, 28},  {127, 62, 56, 44},
    {128, 4, 2, 0},     {150, 24, 13, 2},   {170, 44, 30, 7},   {182, 56, 43, 14},  {191, 63, 58, 36},
    {192, 1, 2, 8},     {212, 5, 10, 30},   {232, 14, 26, 50},  {255, 40, 52, 63},
};
inline constexpr Palette SWIRL_PICTURE_PALETTE = ramp_palette(PORTRAIT_KEYS);
inline constexpr Palette SWIRL_RING_PALETTE = ramp_palette(PORTRAIT_KEYS);

inline constexpr int PORTRAIT_NIGHT_FIRST = 0, PORTRAIT_STONE_FIRST = 64, PORTRAIT_GOLD_FIRST = 128,
                     PORTRAIT_LAPIS_FIRST = 192;

struct Demo;
namespace pc {
class Machine;
}

// ---- the rings -------------------------------------------------------------
constexpr int RING_COUNT = 94;
constexpr int RING_POINTS = 32'401;
constexpr int RING_LARGEST = 700;  // the copy routine's limit (the largest ring has 672)
constexpr int RING_CENTRE_X = 160, RING_CENTRE_Y = 99;
constexpr uint16_t RING_OFFSET_LOWEST = 2'071, RING_OFFSET_HIGHEST = 61'609;

struct Ring {
    uint16_t first;  // index of its first point in ring_points and ring_colours
    uint16_t count;  // its points
};

// The points in each ring, ring 0 (the single pixel (160, 99)) outwards.
inline constexpr uint16_t RING_COUNTS[RING_COUNT] = {
    1,   8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  84,  96,  104, 112, 120, 128, 136, 144,
    148, 160, 160, 176, 184, 184, 192, 208, 216, 216, 216, 240, 232, 256, 252, 264, 280, 280, 288,
    288, 296, 312, 308, 320, 336, 312, 344, 320, 368, 384, 356, 392, 384, 408, 392, 408, 428, 400,
    404, 432, 440, 464, 464, 456, 460, 504, 504, 480, 504, 528, 496, 488, 508, 536, 528, 568, 528,
    552, 556, 576, 556, 544, 600, 584, 592, 624, 604, 664, 564, 632, 616, 672, 632, 624, 644,
};

// Contiguous rings: each starts where the one before it ends.
inline constexpr std::array<Ring, RING_COUNT> RING_TABLE = [] {
    std::array<Ring, RING_COUNT> t{};
    uint32_t first = 0;
    for (int i = 0; i < RING_COUNT; ++i) {
        t[size_t(i)] = Ring{uint16_t(first), RING_COUNTS[i]};
        first += RING_COUNTS[i];
    }
    return t;
}();
static_assert(RING_TABLE[RING_COUNT - 1].first + RING_TABLE[RING_COUNT - 1].count == RING_POINTS);

// ---- the part's timing, in music ticks of each phase -------------------------
constexpr uint16_t SWIRL_START_CUE = 0x0719;        // order 7, row 25
constexpr uint32_t SWIRL_PICTURE_IN_LAST_TICK = 128;  // fade in with t = 2T until a pass above it
constexpr uint32_t SWIRL_PICTURE_HOLD_LAST_TICK = 228;
constexpr uint32_t SWIRL_PICTURE_OUT_LAST_TICK = 290;  // fade out with t = (292 - T) * 4
constexpr uint32_t SWIRL_PICTURE_OUT_FROM = 292;
constexpr uint16_t SWIRL_FADE_IN_LAST_TICK = 64;      // t = 4T
constexpr uint16_t SWIRL_REST_LAST_TICK = 224;        // both layers at rest up to here
constexpr uint16_t SWIRL_WOBBLE_LAST_TICK = 735;      // the second layer on the wobble
constexpr uint16_t SWIRL_BOTH_MOVE_FIRST_TICK = 476;  // the first layer moves against it
constexpr uint16_t SWIRL_BOTH_MOVE_LAST_TICK = 736;
constexpr uint16_t SWIRL_ZOOM_AFTER_TICK = 849;       // the second layer is the zoom above it
constexpr uint16_t SWIRL_ZOOM_PATH_BASE = 650;        // zoom_path index = T - 650
constexpr uint16_t SWIRL_SPRITE_FIRST_TICK = 1024;
constexpr uint16_t SWIRL_SPRITE_LAST_TICK = 1074;
constexpr uint16_t SWIRL_FADE_OUT_FIRST_TICK = 1429;  // t = (T - 1429) * 2
constexpr uint16_t SWIRL_LAST_TICK = 1550;            // the loop ends after the first frame past it

// The mix reads both layers 962 bytes on from the screen pixel at rest, that
// is three rows down and two columns right, less the 960 bytes the combiner
// starts before video memory and the 2 it starts before each layer.
constexpr uint16_t SWIRL_MIX_LEAD_BYTES = 960;
constexpr uint16_t SWIRL_MIX_ROWS = 203;
constexpr int16_t SWIRL_LAYER_BIAS = 962;

constexpr int ZOOM_PATH_ENTRIES = 1'902;

struct ZoomStep {
    uint8_t w, h;  // the window is (320 - w) x (200 - h)
};

// The part's own tables and variables.
struct SwirlPortrait {
    // wave_table[i] = round(128 + 127 sin(2 pi i / 256)), 1..255.
    std::array<uint8_t, 256> wave_table{};
    std::array<uint8_t, RING_COUNT> ring_phase{};
    std::array<ZoomStep, ZOOM_PATH_ENTRIES> zoom_path{};
    uint16_t t = 0;                  // the frame's tick
    int16_t o1 = 0, o2 = 0, orest = 0;  // layer offsets (first, second, resting)
    XmsBlock xms;
};

// wave_table and zoom_path by their recipes; ring_phase[i] = 93 - i.
void init_swirl_tables(SwirlPortrait& s);
// (wave_table[a] >> 4) + ((wave_table[a + 64] >> 4) - 10) * 320: a column
// part of 0..15 and a row part of -10..5 rows.
int16_t wobble_offset(const SwirlPortrait& s, uint8_t a);
// Step 4 of a frame: the layer offsets at tick t, from those of the frame before.
void swirl_layer_offsets(SwirlPortrait& s, uint16_t t);
// Every ring into the 320x200 work frame at linear `work`, each turned by
// (count * wave_table[phase]) >> 8 points, phases then advanced by one.
void draw_rings(pc::Machine& m, SwirlPortrait& s, uint32_t points_linear, uint32_t colours_linear, uint32_t work);
// One ring: work[points[first + m]] = colours[first + (m + v) mod count] for
// m in order, as two straight runs (before and after the wrap).
void copy_ring(pc::Machine& m, const Ring& ring, uint16_t v, uint32_t points_linear, uint32_t colours_linear,
               uint32_t work);
// Step 8 of a frame: screen pixel q := table[second[(q + O2 - 2) mod 65,536]
// << 8 | work[(q + O1 - 2) mod 65,536]], each layer a 64 KB buffer.
void mix_swirl_layers(pc::Machine& m, const SwirlPortrait& s, uint32_t work, uint32_t second, uint32_t table);
// The whole part. The part log gets each swirl frame as "t", "o1", "o2",
// "orest", "zoom_w" and "zoom_h" (the window's w and h, -1 without the zoom),
// "sprite" (0 or 1) and "phase0" (ring 0's phase as the frame drew it);
// the picture phase's DAC loads as events "picture_palette" (their t) and
// the swirl's as "fade_in" and "fade_out" (their t).
void run_swirl_portrait(Demo& demo);

}  // namespace sg
