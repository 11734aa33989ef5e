// The span routines of the two triangle fillers: one horizontal run of pixels
// of one row. `row` points at column 0 of the row; x values are columns.
// Colour, shade, u and v are 8.16 values (the byte in bits 16..23, wrapping
// mod 256); steps are signed 8.16. Each returns the pixels it wrote.
//
// The unclipped routines write every column between the two x values and
// trust the caller that those lie inside the frame (the filler uses them only
// when all three corners do); the clipped ones cut the span to 0..width-1.
//
// The textured span is also here as inline templates on its direction and
// shade pass, so that the filler's row walk draws each span in place instead
// of calling out for it once a row.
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

namespace span {

// The unshaded run of a wide span, u and v shifted up by 8 as texture_run
// keeps them: the texel offsets of four pixels at a time in four 32-bit
// lanes (each lane's u and v walk as the scalar loop's do, wrapping alike),
// the last n mod 4 pixels one by one. Out of line, so that the short spans'
// loop keeps the registers of the row walk.
template <int Dir>
[[gnu::noinline]] void texture_run_wide(uint8_t* p, int n, const uint8_t* texture, uint32_t u, uint32_t v,
                                        uint32_t du, uint32_t dv) {
    typedef uint32_t Lanes __attribute__((vector_size(16)));
    Lanes uu = {u + du, u + 2 * du, u + 3 * du, u + 4 * du};
    Lanes vv = {v + dv, v + 2 * dv, v + 3 * dv, v + 4 * dv};
    const Lanes du4 = Lanes{} + 4 * du, dv4 = Lanes{} + 4 * dv;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const Lanes at = ((vv >> 16) & 0xFF00u) | (uu >> 24);
        for (int k = 0; k < 4; ++k) p[Dir * (i + k)] = texture[at[k]];
        uu += du4;
        vv += dv4;
    }
    u += uint32_t(i) * du;
    v += uint32_t(i) * dv;
    for (; i < n; ++i) {
        u += du;
        v += dv;
        p[Dir * i] = texture[((v >> 16) & 0xFF00u) | (u >> 24)];
    }
}

// Spans at least this wide take the four-lane run.
constexpr int WIDE_SPAN_PIXELS = 24;

// n pixels from p on in direction Dir (+1 or -1), each the texel at the
// bytes of v and u (row and column of the 256x256 page), the walk first
// advanced over `skip` pixels that are not drawn. With Shade, each pixel gets
// (shade byte << shift) added in the same pass: the same bytes as adding it
// in a second pass over the row, as additions mod 256 commute. Shade needs
// shift < 8 (a larger shift adds 0 mod 256 and is no pass at all).
template <int Dir, bool Shade>
inline void texture_run(uint8_t* p, int n, const uint8_t* texture, TexelWalk t, uint32_t s, int32_t ds,
                        uint8_t shift, uint32_t skip) {
    // u and v shifted up by 8: their bytes at the top, so a texel's column is
    // one shift away. Bits 24..31 of u and v never reach bits 16..23, so
    // dropping them changes no texel.
    const uint32_t du = uint32_t(t.du) << 8, dv = uint32_t(t.dv) << 8;
    uint32_t u = (t.u << 8) + skip * du, v = (t.v << 8) + skip * dv;
    if constexpr (Shade) s += skip * uint32_t(ds);
    if (!Shade && n >= WIDE_SPAN_PIXELS) {
        texture_run_wide<Dir>(p, n, texture, u, v, du, dv);
        return;
    }
#pragma GCC unroll 4
    for (int i = 0; i < n; ++i) {
        u += du;
        v += dv;
        uint8_t c = texture[((v >> 16) & 0xFF00u) | (u >> 24)];
        if constexpr (Shade) {
            s += uint32_t(ds);
            c = uint8_t(c + (((s >> 16) & 0xFFu) << shift));
        }
        p[Dir * i] = c;
    }
}

// Pixels of an unclipped span in the direction given (see texture_span).
template <bool Rightwards>
inline int texture_count(int x_long, int x_short) {
    return Rightwards ? x_short - x_long + 1 : x_long - x_short;
}

// A span cut to columns 0..width-1 (see texture_span_clipped): its first
// column, its pixels (zero or less: none) and the pixels of the walk skipped
// before the first one drawn.
struct ClippedSpan {
    int start = 0;
    int n = 0;
    uint32_t skip = 0;
};
template <bool Rightwards>
inline ClippedSpan clip_texture_span(int width, int x_long, int x_short) {
    const int last = width - 1;
    ClippedSpan c{x_long, 0, 0};
    if constexpr (Rightwards) {
        if (x_long > last || x_short < 0) return c;
        if (c.start < 0) {
            c.skip = uint32_t(-c.start);
            c.start = 0;
        }
        c.n = (x_short > last ? last : x_short) - c.start + 1;
    } else {
        if (x_long < 0 || x_short > last) return c;
        if (c.start > last) {
            c.skip = uint32_t(c.start - last);
            c.start = last;
        }
        c.n = x_short < 0 ? c.start + 1 : c.start - x_short;
    }
    return c;
}

}  // namespace span
}  // namespace sg::engine3d
