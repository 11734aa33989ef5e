// fill_gouraud_triangle and fill_textured_triangle: split a triangle at its
// middle corner, walk the long edge (top to bottom corner) and the two short
// edges one row at a time in 16.16 fixed point, and draw each row as one span.
//
// x is biased by X_BIAS (as unsigned 16.16, so its integer part is the floor
// of the real x); colour, u, v and shade are 8.16 with a zero fraction at the
// corners. Every step is a 16.16 difference divided by a row count, truncated
// toward zero; the divisions happen once per edge and once per row.
//
// Frame memory: row y starts 16 * frame_width * y bytes into the frame's
// 64 KB buffer. A frame_width above 20 (320 pixels, the longest span the
// fillers draw) counts as 20, and frame_height is cut to the rows that fit
// in the 64 KB buffer, so no face writes outside it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "engine3d/engine3d.h"
#include "engine3d/spans.h"
#include "engine3d/step_divider.h"

namespace sg::engine3d {
namespace {

constexpr uint16_t MAX_FRAME_WIDTH_16 = 20;

// One walking value set: x (biased 16.16) and N interpolated 8.16 values.
template <int N>
struct EdgeState {
    uint32_t x = 0;
    uint32_t q[N] = {};
};
template <int N>
struct EdgeStep {
    int32_t dx = 0;
    int32_t dq[N] = {};
};

template <int N>
EdgeStep<N> edge_step(const EdgeState<N>& from, const EdgeState<N>& to, int32_t rows) {
    EdgeStep<N> s;
    s.dx = int32_t(to.x - from.x) / rows;
    for (int i = 0; i < N; ++i) s.dq[i] = int32_t(to.q[i] - from.q[i]) / rows;
    return s;
}

// k steps at once: the same mod-2^32 result as k single steps.
template <int N>
void advance(EdgeState<N>& e, const EdgeStep<N>& s, uint32_t k) {
    e.x += k * uint32_t(s.dx);
    for (int i = 0; i < N; ++i) e.q[i] += k * uint32_t(s.dq[i]);
}

int column(uint32_t biased_x) { return int(biased_x >> 16) - X_BIAS; }

// The frame as the fillers see it.
struct Target {
    uint8_t* frame = nullptr;
    int width = 0;   // pixels, 16..320
    int height = 0;  // rows that may be drawn
    uint32_t pitch = 0;
};

bool make_target(pc::Machine& m, const FaceRecord& f, Target& t) {
    const uint16_t w16 = std::min(f.frame_width, MAX_FRAME_WIDTH_16);
    if (w16 == 0) return false;
    t.frame = m.buffer(f.frame).data();
    t.pitch = 16u * w16;
    t.width = int(t.pitch);
    t.height = std::min<int>(f.frame_height, int(65536 / t.pitch));
    return t.height > 0;
}

// Both fillers: a span is cut only when a corner lies outside the columns.
bool needs_clipping(const FaceRecord& f, int width) {
    for (const FaceCorner& c : f.corner)
        if (uint16_t(c.x) > uint16_t(width - 1)) return true;
    return false;
}

// The rows from y0 to y2 - 1: the upper part (h1 rows) with the short edge
// from corner 0 to 1, then the lower part (h2 rows) with the short edge
// restarted at corner 1; the long edge runs on throughout. Rows above the
// frame are passed in one jump (the edges advance as they would row by row);
// the first row at or below `height` ends the walk. Returns the spans drawn.
template <int N, class DrawRow>
int walk_rows(const EdgeState<N> (&c)[3], const int32_t (&y)[3], int height, DrawRow&& draw_row) {
    const int32_t h1 = y[1] - y[0];
    const int32_t h2 = y[2] - y[1];
    const EdgeStep<N> long_step = edge_step(c[0], c[2], h1 + h2);
    const EdgeStep<N> upper = h1 > 0 ? edge_step(c[0], c[1], h1) : EdgeStep<N>{};
    const EdgeStep<N> lower = h2 > 0 ? edge_step(c[1], c[2], h2) : EdgeStep<N>{};

    EdgeState<N> lng = c[0];
    EdgeState<N> sht = c[0];
    int32_t row = y[0];
    int spans = 0;
    auto part = [&](int32_t rows, const EdgeStep<N>& step) {
        if (row < 0) {
            const int32_t k = std::min(rows, -row);
            advance(lng, long_step, uint32_t(k));
            advance(sht, step, uint32_t(k));
            row += k;
            rows -= k;
        }
        for (; rows > 0; --rows) {
            if (row >= height) return false;
            draw_row(row, lng, sht);
            ++spans;
            advance(lng, long_step, 1);
            advance(sht, step, 1);
            ++row;
        }
        return true;
    };
    if (part(h1, upper)) {
        sht = c[1];
        part(h2, lower);
    }
    return spans;
}

// The four compare-exchanges of the corner sort by y (signed), exchanging
// when the later corner's y is smaller: (0,2), (1,2), (0,1), (0,2).
template <class Swap>
void sort_corners(int32_t (&y)[3], Swap&& swap) {
    constexpr int pairs[4][2] = {{0, 2}, {1, 2}, {0, 1}, {0, 2}};
    for (const auto& p : pairs) {
        if (y[p[1]] < y[p[0]]) {
            std::swap(y[p[0]], y[p[1]]);
            swap(p[0], p[1]);
        }
    }
}

// What a textured face's rows need besides the edges.
struct TexturedFace {
    Target target;
    const uint8_t* texture;
    uint8_t shift;  // of the shade added to texels, below 8
};

// The first N quantities of an edge value set.
template <int N, int M>
EdgeState<N> narrow(const EdgeState<M>& e) {
    static_assert(N <= M);
    EdgeState<N> n;
    n.x = e.x;
    for (int i = 0; i < N; ++i) n.q[i] = e.q[i];
    return n;
}

// The rows of a textured face whose spans run rightwards or leftwards, cut
// to the frame's columns or not, with the shade pass or without (only then
// is the shade walked). Each row's u, v (and shade) steps are the edge
// differences over its width + 1 (a row whose ends meet counts 100 columns
// wide); returns the spans walked and adds the pixels drawn.
template <bool Rightwards, bool Clip, bool Shade>
int textured_rows(const EdgeState<3> (&corners)[3], const int32_t (&y)[3], const TexturedFace& face,
                  uint64_t& pixels) {
    constexpr int N = Shade ? 3 : 2;
    const EdgeState<N> c[3] = {narrow<N>(corners[0]), narrow<N>(corners[1]), narrow<N>(corners[2])};
    const Target& t = face.target;
    uint64_t drawn = 0;
    const int spans = walk_rows(c, y, t.height, [&](int32_t row, const EdgeState<N>& l, const EdgeState<N>& s) {
        const int xl = column(l.x);
        const int xs = column(s.x);
        const int16_t d = int16_t(Rightwards ? xs - xl : xl - xs);
        const int32_t w = int32_t(d == 0 ? 100 : d) + 1;
        // w = 0 only when the edges crossed (or lie 65,535 columns apart
        // after wrapping): such a row has no pixels to draw.
        if (w == 0) return;
        int start = xl, n;
        uint32_t skip = 0;
        if constexpr (Clip) {
            const span::ClippedSpan cut = span::clip_texture_span<Rightwards>(t.width, xl, xs);
            start = cut.start;
            n = cut.n;
            skip = cut.skip;
        } else {
            n = span::texture_count<Rightwards>(xl, xs);
        }
        if (n <= 0) return;
        const StepDivider per_pixel(w);
        const TexelWalk tw{l.q[0], l.q[1], per_pixel.divide(int32_t(s.q[0] - l.q[0])),
                           per_pixel.divide(int32_t(s.q[1] - l.q[1]))};
        uint32_t shade = 0;
        int32_t ds = 0;
        if constexpr (Shade) {
            shade = l.q[N - 1];
            ds = per_pixel.divide(int32_t(s.q[N - 1] - l.q[N - 1]));
        }
        uint8_t* line = t.frame + uint32_t(row) * t.pitch;
        span::texture_run<Rightwards ? 1 : -1, Shade>(line + start, n, face.texture, tw, shade, ds, face.shift, skip);
        drawn += uint32_t(n);
    });
    pixels += drawn;
    return spans;
}

uint32_t biased_x(int16_t x) { return uint32_t(int32_t(x) + X_BIAS) << 16; }
uint32_t byte_8_16(uint8_t b) { return uint32_t(b) << 16; }

}  // namespace

void fill_gouraud_triangle(pc::Machine& m, const FaceRecord& f) {
    const pc::CostTable& costs = m.costs();
    Target t;
    if (!make_target(m, f, t)) {
        m.cpu_spend(costs.triangle_setup_cycles);
        return;
    }
    const bool clip = needs_clipping(f, t.width);

    EdgeState<1> c[3];
    int32_t y[3];
    int16_t x[3];
    for (int k = 0; k < 3; ++k) {
        x[k] = f.corner[k].x;
        y[k] = f.corner[k].y;
        c[k].x = biased_x(x[k]);
        c[k].q[0] = byte_8_16(f.corner[k].shade);
    }
    sort_corners(y, [&](int a, int b) { std::swap(c[a], c[b]); });

    uint64_t pixels = 0;
    int spans = 0;
    const bool flat = (x[0] == x[1] && x[1] == x[2]) || y[0] == y[2];
    if (!flat) {
        spans = walk_rows(c, y, t.height, [&](int32_t row, const EdgeState<1>& l, const EdgeState<1>& s) {
            const int xl = column(l.x);
            const int xs = column(s.x);
            const int d = std::abs(xl - xs);
            const int32_t dg = int32_t(s.q[0] - l.q[0]) / (d == 0 ? 100 : d);
            uint8_t* line = t.frame + uint32_t(row) * t.pitch;
            pixels += uint32_t(clip ? gouraud_span_clipped(line, t.width, xl, xs, l.q[0], dg)
                                    : gouraud_span(line, xl, xs, l.q[0], dg));
        });
    }
    m.cpu_spend(costs.triangle_setup_cycles + uint64_t(spans) * costs.span_setup_cycles +
                pixels * costs.gouraud_pixel_cycles);
}

void fill_textured_triangle(pc::Machine& m, const FaceRecord& f) {
    const pc::CostTable& costs = m.costs();
    Target t;
    if (!make_target(m, f, t)) {
        m.cpu_spend(costs.triangle_setup_cycles);
        return;
    }

    int16_t x[3], yin[3];
    for (int k = 0; k < 3; ++k) {
        x[k] = f.corner[k].x;
        yin[k] = f.corner[k].y;
    }
    // Trivial reject, signed.
    const auto [ymin, ymax] = std::minmax({yin[0], yin[1], yin[2]});
    const auto [xmin, xmax] = std::minmax({x[0], x[1], x[2]});
    if (ymax < 0 || ymin >= t.height || xmax < 0 || xmin >= t.width) {
        m.cpu_spend(costs.triangle_setup_cycles);
        return;
    }
    const bool clip = needs_clipping(f, t.width);

    // Quantities 0, 1, 2: u, v, shade. x, y and shade move with the sort;
    // u and v are then matched to the sorted corners by position.
    EdgeState<3> c[3];
    int32_t y[3];
    int16_t sx[3], sy[3];
    for (int k = 0; k < 3; ++k) {
        y[k] = yin[k];
        sx[k] = x[k];
        sy[k] = yin[k];
        c[k].x = biased_x(x[k]);
        c[k].q[2] = byte_8_16(f.corner[k].shade);
    }
    sort_corners(y, [&](int a, int b) {
        std::swap(c[a], c[b]);
        std::swap(sx[a], sx[b]);
        std::swap(sy[a], sy[b]);
    });
    auto match = [&](int k) {
        for (int i = 0; i < 2; ++i)
            if (sx[k] == x[i] && sy[k] == yin[i]) return i;
        return 2;
    };
    const int top = match(0);
    const int bottom = match(2);
    // Equal matches mean top and bottom coincide: nothing is drawn below.
    const int middle = top != bottom ? 3 - top - bottom : (top + 1) % 3;
    const int from[3] = {top, middle, bottom};
    for (int k = 0; k < 3; ++k) {
        c[k].q[0] = byte_8_16(f.corner[from[k]].u);
        c[k].q[1] = byte_8_16(f.corner[from[k]].v);
    }

    uint64_t pixels = 0;
    uint64_t pixel_cycles = costs.texture_pixel_cycles;
    int spans = 0;
    const bool flat = (x[0] == x[1] && x[1] == x[2]) || y[0] == y[2];
    if (!flat) {
        // Direction, fixed for the triangle: where the long edge passes the
        // middle corner's row (unsigned 16.16, the product in 64 bits).
        const uint32_t x0 = c[0].x, x2 = c[2].x;
        const uint64_t dy1 = uint64_t(uint32_t(y[1] - y[0])) << 16;
        const uint64_t dy2 = uint64_t(uint32_t(y[2] - y[0])) << 16;
        const uint32_t run = uint32_t(uint64_t(x0 <= x2 ? x2 - x0 : x0 - x2) * dy1 / dy2);
        const uint32_t x_mid = x0 <= x2 ? x0 + run : x0 - run;
        const bool rightwards = x_mid <= c[1].x;

        const bool shaded = (f.shade_control & SHADE_TEXELS) != 0;
        const uint8_t shift = uint8_t(f.shade_control & 0x7F);
        const TexturedFace face{t, m.buffer(f.texture).data(), shift};
        // A shift of 8 or more adds 0 mod 256: no shade pass.
        const bool shade_pass = shaded && shift < 8;
        using Walk = int (*)(const EdgeState<3> (&)[3], const int32_t (&)[3], const TexturedFace&, uint64_t&);
        constexpr Walk walks[8] = {
            textured_rows<false, false, false>, textured_rows<false, false, true>,
            textured_rows<false, true, false>,  textured_rows<false, true, true>,
            textured_rows<true, false, false>,  textured_rows<true, false, true>,
            textured_rows<true, true, false>,   textured_rows<true, true, true>,
        };
        spans = walks[4 * rightwards + 2 * clip + shade_pass](c, y, face, pixels);
        pixel_cycles += shaded ? costs.shade_pixel_cycles : 0;
    }
    m.cpu_spend(costs.triangle_setup_cycles + uint64_t(spans) * costs.span_setup_cycles + pixels * pixel_cycles);
}

}  // namespace sg::engine3d
