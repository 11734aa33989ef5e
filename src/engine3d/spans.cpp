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

template <int Dir>
void texel_run(uint8_t* p, int n, const uint8_t* tex, uint32_t u, uint32_t v, int32_t du, int32_t dv) {
#pragma GCC unroll 4
    for (int i = 0; i < n; ++i) {
        u += uint32_t(du);
        v += uint32_t(dv);
        p[Dir * i] = tex[((v >> 8) & 0xFF00u) | ((u >> 16) & 0xFFu)];
    }
}

template <int Dir>
void shade_run(uint8_t* p, int n, uint32_t s, int32_t ds, uint8_t shift) {
    if (shift >= 8) return;  // every value added is 0 mod 256
    for (int i = 0; i < n; ++i) {
        s += uint32_t(ds);
        p[Dir * i] = uint8_t(p[Dir * i] + (((s >> 16) & 0xFFu) << shift));
    }
}

// Texels then, if asked, the shade pass over the same pixels in the same
// direction; `skip` pixels of the walk lie before the first one drawn.
void texture_run(uint8_t* p, int n, bool rightwards, const uint8_t* tex, TexelWalk t, ShadeWalk s,
                 uint32_t skip) {
    t.u += skip * uint32_t(t.du);
    t.v += skip * uint32_t(t.dv);
    if (rightwards) texel_run<1>(p, n, tex, t.u, t.v, t.du, t.dv);
    else texel_run<-1>(p, n, tex, t.u, t.v, t.du, t.dv);
    if (!s.on) return;
    s.s += skip * uint32_t(s.ds);
    if (rightwards) shade_run<1>(p, n, s.s, s.ds, s.shift);
    else shade_run<-1>(p, n, s.s, s.ds, s.shift);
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
    const int n = rightwards ? x_short - x_long + 1 : x_long - x_short;
    if (n <= 0) return 0;
    texture_run(row + x_long, n, rightwards, texture, t, s, 0);
    return n;
}

// The shade pass runs on clipped spans too, its shade advanced over the
// skipped pixels like u and v, so a shaded face keeps its shade at the frame
// edges.
int texture_span_clipped(uint8_t* row, int width, const uint8_t* texture, int x_long, int x_short,
                         bool rightwards, TexelWalk t, ShadeWalk s) {
    const int last = width - 1;
    int start = x_long;
    uint32_t skip = 0;
    int n;
    if (rightwards) {
        if (x_long > last || x_short < 0) return 0;
        if (start < 0) {
            skip = uint32_t(-start);
            start = 0;
        }
        const int end = x_short > last ? last : x_short;
        n = end - start + 1;
    } else {
        if (x_long < 0 || x_short > last) return 0;
        if (start > last) {
            skip = uint32_t(start - last);
            start = last;
        }
        n = x_short < 0 ? start + 1 : start - x_short;
    }
    if (n <= 0) return 0;
    texture_run(row + start, n, rightwards, texture, t, s, skip);
    return n;
}

}  // namespace sg::engine3d
