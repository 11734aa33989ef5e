// The span routines of the two triangle fillers: one horizontal run of pixels
// of one row. `row` points at column 0 of the row; x values are columns.
// Colour, shade, u and v are 8.16 values (the byte in bits 16..23, wrapping
// mod 256); steps are signed 8.16. Each returns the pixels it wrote.
//
// The unclipped routines write every column between the two x values and
// trust the caller that those lie inside the frame (the filler uses them only
// when all three corners do); the clipped ones cut the span to 0..width-1.
#pragma once

#include <cstdint>

namespace sg::engine3d {

// From x_long (colour g) to x_short, both included, rightwards when
// x_short > x_long, else leftwards; the colour advances by dg per pixel.
int gouraud_span(uint8_t* row, int x_long, int x_short, uint32_t g, int32_t dg);
int gouraud_span_clipped(uint8_t* row, int width, int x_long, int x_short, uint32_t g, int32_t dg);

// The texel walk of a span: u and v step before each pixel is fetched, so the
// first pixel samples one step in from the edge values.
struct TexelWalk {
    uint32_t u = 0, v = 0;
    int32_t du = 0, dv = 0;
};
// The optional second pass that adds (shade byte << shift) to each pixel; s
// steps before each pixel as u and v do.
struct ShadeWalk {
    bool on = false;
    uint8_t shift = 0;
    uint32_t s = 0;
    int32_t ds = 0;
};

// Rightwards: x_long .. x_short, both included. Leftwards: x_long down to
// x_short + 1 (the short-edge pixel is not written). A count of zero or less
// draws nothing.
int texture_span(uint8_t* row, const uint8_t* texture, int x_long, int x_short, bool rightwards,
                 TexelWalk t, ShadeWalk s);
int texture_span_clipped(uint8_t* row, int width, const uint8_t* texture, int x_long, int x_short,
                         bool rightwards, TexelWalk t, ShadeWalk s);

}  // namespace sg::engine3d
