// The span routines: tight runs with no per-pixel bounds test or division.
// Clipping happens once per span, before the run starts.
#include "engine3d/spans.h"

#include <cstdlib>

namespace sg::engine3d {
namespace {

// Colour of pixel i is the byte of g + i * dg: written as an induction the
// compiler can vectorise, with the same mod-2^32 (and so mod-256) result as
// adding dg pixel by pixel.
template <int Dir>
void gouraud_run(uint8_t* p, int n, uint32_t g, int32_t dg) {
    const uint32_t step = uint32_t(dg);
#pragma GCC unroll 8
    for (int i = 0; i < n; ++i) p[Dir * i] = uint8_t((g + uint32_t(i) * step) >> 16);
}

// Texels then, if asked, the shade, in the direction of the span.
void texture_run(uint8_t* p, int n, bool rightwards, const uint8_t* tex, TexelWalk t, ShadeWalk s,
                 uint32_t skip) {
    const bool shade = s.on && s.shift < 8;  // a larger shift adds 0 mod 256
    if (rightwards) {
        if (shade) span::texture_run<1, true>(p, n, tex, t, s.s, s.ds, s.shift, skip);
        else span::texture_run<1, false>(p, n, tex, t, 0, 0, 0, skip);
    } else {
        if (shade) span::texture_run<-1, true>(p, n, tex, t, s.s, s.ds, s.shift, skip);
        else span::texture_run<-1, false>(p, n, tex, t, 0, 0, 0, skip);
    }
}

}  // namespace

int gouraud_span(uint8_t* row, int x_long, int x_short, uint32_t g, int32_t dg) {
    const int n = std::abs(x_long - x_short) + 1;
    if (x_short > x_long) gouraud_run<1>(row + x_long, n, g, dg);
    else gouraud_run<-1>(row + x_long, n, g, dg);
    return n;
}

int gouraud_span_clipped(uint8_t* row, int width, int x_long, int x_short, uint32_t g, int32_t dg) {
    const int last = width - 1;
    if (x_short > x_long) {
        if (x_long > last || x_short < 0) return 0;
        int start = x_long;
        if (start < 0) {
            g += uint32_t(-start) * uint32_t(dg);
            start = 0;
        }
        const int end = x_short > last ? last : x_short;
        const int n = end - start + 1;
        gouraud_run<1>(row + start, n, g, dg);
        return n;
    }
    if (x_long < 0 || x_short > last) return 0;
    int start = x_long;
    if (start > last) {
        g += uint32_t(start - last) * uint32_t(dg);
        start = last;
    }
    const int end = x_short < 0 ? 0 : x_short;
    const int n = start - end + 1;
    gouraud_run<-1>(row + start, n, g, dg);
    return n;
}

int texture_span(uint8_t* row, const uint8_t* texture, int x_long, int x_short, bool rightwards,
                 TexelWalk t, ShadeWalk s) {
    const int n = rightwards ? span::texture_count<true>(x_long, x_short) : span::texture_count<false>(x_long, x_short);
    if (n <= 0) return 0;
    texture_run(row + x_long, n, rightwards, texture, t, s, 0);
    return n;
}

// The shade pass runs on clipped spans too, its shade advanced over the
// skipped pixels like u and v, so a shaded face keeps its shade at the frame
// edges.
int texture_span_clipped(uint8_t* row, int width, const uint8_t* texture, int x_long, int x_short,
                         bool rightwards, TexelWalk t, ShadeWalk s) {
    const span::ClippedSpan c = rightwards ? span::clip_texture_span<true>(width, x_long, x_short)
                                           : span::clip_texture_span<false>(width, x_long, x_short);
    if (c.n <= 0) return 0;
    texture_run(row + c.start, c.n, rightwards, texture, t, s, c.skip);
    return c.n;
}

}  // namespace sg::engine3d
