// The 3D engine: small triangle-mesh objects turned, projected, culled and
// depth-sorted by transform_object, then drawn face by face by render_object
// with the Gouraud and textured triangle fillers into 8-bit frames. All of it
// is integer arithmetic on buffers of the PC's memory named by paragraph; the
// engine keeps no state between calls. A part calls, once per object and
// frame: transform_object(m, block); render_object(m, block + 33).
//
// Broken input (an Object3D is data) stays inside the PC's memory: object
// records wrap at 16 bits inside their 64 KB buffer, texels inside their page,
// and frame writes stay inside the frame's 64 KB buffer; no input divides by
// zero or loops without end.
#pragma once

#include <array>
#include <cstdint>

#include "engine3d/object3d.h"
#include "engine3d/params.h"
#include "engine3d/sine_table.h"
#include "pc/machine.h"

namespace sg::engine3d {

// Fixed-point formats of the transform.
constexpr int FRAC_BITS_ROTATED = 20;                     // after the second rotation
constexpr int32_t NEAR_DISTANCE = 5 << FRAC_BITS_ROTATED;  // smallest eye distance D

// The fixed light of RF_LIGHT_SHADE (length 41) and the screen centre the
// normal-based passes measure from, whatever centre the transform used.
constexpr int32_t VERTEX_LIGHT_Y = 10;
constexpr int32_t VERTEX_LIGHT_Z = -40;
constexpr int32_t VERTEX_LIGHT_LENGTH = 41;
constexpr int16_t NORMAL_CENTRE_X = 160;
constexpr int16_t NORMAL_CENTRE_Y = 100;

// Integer square root: floor(sqrt(S)), 0 for 0 (the result of Newton's
// method from x = S).
uint32_t isqrt(uint32_t s);
// n / d rounded towards zero (the 386's IDIV), for |n| < 2^53 and d > 0.
int64_t divide_towards_zero(int64_t n, int64_t d);

// Rotates, projects, culls, sorts and shades the source object of the
// TransformParams block at `params_linear` into its dest buffer; the source is
// not changed. The dest's vertex aux words are left as they were.
void transform_object(pc::Machine& m, uint32_t params_linear);

// Draws the transformed object of the RenderParams block at `params_linear`
// into its frame; besides the frame it changes only the object's aux words.
void render_object(pc::Machine& m, uint32_t params_linear);

// For i < vertex_count / 2 of the transformed object at `object`: aux of
// vertex i = light intensity 8..417 of its normal (vertex vertex_count/2 + i)
// against the fixed light.
void light_vertices(pc::Machine& m, uint16_t object);
// Same walk: aux of vertex i = u + 256 v, the environment-map coordinates of
// its projected normal.
void env_map_vertices(pc::Machine& m, uint16_t object);

// The texture-coordinate zoom about 128 of RF_ENV_UV: 0 -> 26, 128 -> 128,
// 255 -> 229 with 80/100. A map_div of 0 counts as 1.
uint8_t zoom_about_centre(uint8_t m, uint8_t map_mul, uint8_t map_div);
// Corner shade of RF_DEPTH_SHADE before colour_base: half = shade_range >> 1
// at depth 0, moving by half over depth_range. A depth_range of 0 counts as 1.
uint8_t depth_to_shade(int16_t z, uint8_t shade_range, uint16_t depth_range);

// One face as a filler takes it: corner k is corner k of the face.
struct FaceCorner {
    int16_t x = 0;  // screen column
    int16_t y = 0;  // screen row
    uint8_t u = 0;  // texel coordinates (textured filler)
    uint8_t v = 0;
    uint8_t shade = 0;  // Gouraud colour, or the shade added to texels
};
struct FaceRecord {
    std::array<FaceCorner, 3> corner{};
    uint16_t frame = 0;          // paragraph of the frame
    uint16_t texture = 0;        // paragraph of the texture page
    uint8_t shade_control = 0;   // bit 7: add the shade to texels; bits 0..6: its shift
    uint16_t frame_width = 20;   // pixels / 16, also the row pitch / 16; above 20 counts as 20
    uint16_t frame_height = 200; // rows 0..frame_height-1 may be drawn (cut to the 64 KB buffer)
};
constexpr uint8_t SHADE_TEXELS = 0x80;

// Added to every x before the edges are walked, so the integer part of a
// 16.16 edge x is the floor of the real x and clipping compares unsigned.
constexpr int32_t X_BIAS = 32000;

// Colour interpolated linearly between the corner shades.
void fill_gouraud_triangle(pc::Machine& m, const FaceRecord& face);
// Texels of the 256x256 page along affine u, v, plus the shifted shade when
// bit 7 of shade_control is set.
void fill_textured_triangle(pc::Machine& m, const FaceRecord& face);

}  // namespace sg::engine3d
