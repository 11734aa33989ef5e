#include "reflection_content.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "color.h"
#include "mixtable.h"
#include "noise.h"
#include "parts/picture_interlude.h"
#include "parts/reflection.h"
#include "quantize.h"
#include "rng.h"
#include "shapes2d.h"

namespace sg::content {

Mesh sandglass_mesh() {
    // The glass with its two end plates as one lathe, 16 segments by 9 rings
    // (144 vertices, 284 faces), y down: plate, flat underside, bulb out to
    // its widest and in to the waist, and the same mirrored.
    const std::vector<Vec2> profile = {{60, -100}, {60, -90}, {44, -90}, {55, -50}, {8, 0},
                                       {55, 50},   {44, 90},  {60, 90},  {60, 100}};
    Mesh m = lathe(profile, 16, PI / 16);
    // The stand: a square-section frame round the plates, two posts joined
    // by a bar over each plate, clear of the glass (16 vertices, 32 faces).
    // Its outer and inner rectangles in the front and back planes.
    constexpr double OUT_X = 78, OUT_Y = 114, IN_X = 67, IN_Y = 104, HALF_DEPTH = 6;
    Mesh stand;
    const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (double z : {HALF_DEPTH, -HALF_DEPTH})
        for (bool outer : {true, false})
            for (const auto& c : corners)
                stand.vertices.push_back({c[0] * (outer ? OUT_X : IN_X), c[1] * (outer ? OUT_Y : IN_Y), z});
    // Vertex (z plane p, rectangle r, corner k): 8p + 4r + k.
    auto at = [](int p, int r, int k) { return 8 * p + 4 * r + (k % 4); };
    auto quad = [&](int a, int b, int c, int d) {
        stand.faces.push_back({a, b, c});
        stand.faces.push_back({a, c, d});
    };
    for (int k = 0; k < 4; ++k) {
        quad(at(0, 0, k), at(0, 0, k + 1), at(0, 1, k + 1), at(0, 1, k));  // front
        quad(at(1, 0, k), at(1, 1, k), at(1, 1, k + 1), at(1, 0, k + 1));  // back
        quad(at(0, 0, k), at(1, 0, k), at(1, 0, k + 1), at(0, 0, k + 1));  // outside
        quad(at(0, 1, k), at(0, 1, k + 1), at(1, 1, k + 1), at(1, 1, k));  // inside
    }
    orient_outward(stand);
    append(m, stand);
    // A pointed finial on the top bar, a pentagonal slab (10 vertices, 16
    // faces).
    std::vector<Vec2> finial;
    for (int i = 0; i < 5; ++i) {
        const double a = PI / 2 + 2 * PI * i / 5;
        finial.push_back({11 * std::cos(a), -126 - 11 * std::sin(a)});
    }
    append(m, extrude(finial, -4, 4));
    fit_radius(m, SANDGLASS_RADIUS);
    return m;
}

Mesh bead_mesh() {
    // A polished lens: a 16 x 8 sphere (two poles and seven rings of 16:
    // 114 vertices, 224 faces) flattened to half its width along its axis.
    // Its smooth normals turn slowly over the broad faces, so a face turned
    // to the eye mirrors a magnified view of the middle of its surroundings,
    // wider than the falling object itself; its outline shows it turning.
    constexpr int SEGMENTS = 16, RINGS = 7;
    constexpr double POLAR = 0.5;
    Mesh m;
    m.vertices.push_back({0, -POLAR, 0});
    for (int k = 1; k <= RINGS; ++k) {
        const double phi = PI * k / (RINGS + 1);
        for (int s = 0; s < SEGMENTS; ++s) {
            const double a = 2 * PI * s / SEGMENTS;
            m.vertices.push_back({std::sin(phi) * std::cos(a), -POLAR * std::cos(phi), std::sin(phi) * std::sin(a)});
        }
    }
    m.vertices.push_back({0, POLAR, 0});
    auto ring = [&](int k, int s) { return 1 + (k - 1) * SEGMENTS + (s % SEGMENTS); };
    const int bottom = int(m.vertices.size()) - 1;
    for (int s = 0; s < SEGMENTS; ++s) {
        m.faces.push_back({0, ring(1, s + 1), ring(1, s)});
        for (int k = 1; k < RINGS; ++k) {
            m.faces.push_back({ring(k, s), ring(k, s + 1), ring(k + 1, s + 1)});
            m.faces.push_back({ring(k, s), ring(k + 1, s + 1), ring(k + 1, s)});
        }
        m.faces.push_back({bottom, ring(RINGS, s), ring(RINGS, s + 1)});
    }
    orient_outward(m);
    fit_radius(m, BEAD_RADIUS);
    return m;
}

std::vector<uint8_t> make_sandglass_object() { return encode_object3d(sandglass_mesh(), false); }
std::vector<uint8_t> make_bead_object() { return encode_object3d(bead_mesh(), true); }
// Mixed in linear light: half of the metal over the black that most of the
// environment is keeps three quarters of its brightness, where the mean of
// the DAC values would keep half.
std::vector<uint8_t> make_reflection_mix_table() { return make_mix_table(REFLECTION_PALETTE, MixSpace::linear); }

namespace {

// Signed distance (in band pixels, negative inside) of the monuments'
// silhouette at (x, y), y down from the band's top; the ground line is at
// row 102, a broad paved terrace below it, whose reflection shows on the
// polished lens's lower half when the band is its environment.
double skyline_distance(double x, double y) {
    constexpr double GROUND = 102;
    double d = y < GROUND ? GROUND - y : -(y - GROUND);  // the ground strip below
    d = std::max(d, y - 119.0);
    // Pyramids: (centre, half base, height).
    const double pyramids[][3] = {{58, 52, 58}, {118, 34, 38}, {262, 46, 50}};
    for (const auto& p : pyramids)
        d = op_union(d, sd2_polygon({x, y}, {{p[0] - p[1], GROUND}, {p[0] + p[1], GROUND}, {p[0], GROUND - p[2]}}));
    // Obelisks: a tapering shaft and its pyramidion.
    const double obelisks[][3] = {{16, 4, 74}, {158, 5, 88}, {302, 4, 68}};
    for (const auto& o : obelisks) {
        const double top = GROUND - o[2];
        d = op_union(d, sd2_polygon({x, y}, {{o[0] - o[1], GROUND}, {o[0] + o[1], GROUND},
                                             {o[0] + o[1] * 0.7, top}, {o[0], top - 7}, {o[0] - o[1] * 0.7, top}}));
    }
    // A colonnade: six columns under a lintel.
    for (int i = 0; i < 6; ++i) d = op_union(d, sd2_box({x, y}, {186 + 11.0 * i, 78}, {3, 24}));
    d = op_union(d, sd2_box({x, y}, {213.5, 51}, {33, 4}));
    d = op_union(d, sd2_box({x, y}, {213.5, 45}, {28, 2.5}));
    // A reclining lion-bodied figure before the small pyramid.
    d = op_union(d, sd2_box({x, y}, {110, 94}, {22, 8}, 3));
    d = op_union(d, sd2_box({x, y}, {92, 83}, {6, 9}, 2));
    return d;
}

}  // namespace

std::vector<uint8_t> make_band_picture() {
    constexpr int W = 320, H = 120;
    std::vector<uint8_t> out(size_t(W) * H, 0);
    constexpr int FIRST = 97, LAST = 159;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Four samples per pixel for the edge's coverage.
            double cover = 0;
            for (int s = 0; s < 4; ++s)
                cover += skyline_distance(x + 0.25 + 0.5 * (s & 1), y + 0.25 + 0.5 * (s >> 1)) < 0 ? 0.25 : 0;
            if (cover < 0.5) continue;
            // The light from the left and above: stone lit by the gradient of
            // the distance, block courses from noise, darker low down.
            const double e = 0.75;
            const double gx = skyline_distance(x + e, y) - skyline_distance(x - e, y);
            const double gy = skyline_distance(x, y + e) - skyline_distance(x, y - e);
            const double edge = std::clamp(-(gx * -0.7 + gy * -0.7) * 0.6, -0.4, 0.4);
            const double depth = std::clamp(-skyline_distance(x + 0.5, y + 0.5) / 6, 0.0, 1.0);
            const double courses = 0.08 * std::sin(y * 1.6) * (1 - 0.5 * depth);
            const double grain = 0.18 * (fbm({x / 9.0, y / 5.0}, 4301, 4) - 0.5);
            double v = 0.62 - 0.3 * (y / double(H)) + edge * (1 - depth) + courses + grain;
            // The terrace: pale paving slabs in two courses, bright enough
            // to show in the mirror.
            if (y >= 105) {
                const bool joint = y == 111 || (x + (y > 111 ? 9 : 0)) % 19 == 0;
                v = 0.82 - (joint ? 0.3 : 0) - 0.12 * (y - 105) / 14.0 + grain;
            }
            v += 0.12 * (bayer16(x, y) - 0.5);
            out[size_t(y) * W + size_t(x)] =
                uint8_t(FIRST + std::clamp(int(std::lround(v * (LAST - FIRST))), 0, LAST - FIRST));
        }
    return out;
}

std::vector<uint8_t> make_reflection_texture() {
    // Polished steel as a chrome ball shows its surroundings, here painted
    // on: the planar mapping lays the page along the lens's axis, so the
    // distance from the page's middle runs from the middle of each face to
    // the rim. Bright sky in the middle with a wedge of window light,
    // falling off to a sharp dark horizon, then the ground lightening to
    // the rim; a faint swirl keeps the bands from looking drawn.
    constexpr int SIZE = 256;
    // The rim on the page: the planar mapping puts 70/100 of a texel to a unit.
    constexpr double MIDDLE = 127.5, RIM = BEAD_RADIUS * 0.7;
    std::vector<Rgb> srgb(size_t(SIZE) * SIZE);
    for (int v = 0; v < SIZE; ++v)
        for (int u = 0; u < SIZE; ++u) {
            const Vec2 p{(u - MIDDLE) / RIM, (v - MIDDLE) / RIM};
            const double swirl = 0.06 * (fbm({p.x * 3, p.y * 3}, 2207, 3) - 0.5);
            const double r = length(p) + swirl;
            const double angle = std::atan2(p.y, p.x);
            const double sky = 0.9 - 0.25 * smoothstep(0.0, 0.56, r);
            const double window = 0.3 * std::exp(-std::pow((std::remainder(angle - 0.7, 2 * PI)) / 0.3, 2)) *
                                  (1 - smoothstep(0.25, 0.5, r));
            const double ground = 0.28 + 0.45 * smoothstep(0.62, 1.0, r);
            const double horizon = smoothstep(0.56, 0.6, r);
            const double lightness = clamp01(mix(sky + window, ground, horizon));
            srgb[size_t(v) * SIZE + size_t(u)] =
                palette_ramp_srgb(REFLECTION_PALETTE, REFLECTION_METAL_FIRST, REFLECTION_METAL_LAST, lightness);
        }
    const InverseMap map(REFLECTION_PALETTE, REFLECTION_METAL_FIRST, REFLECTION_METAL_LAST);
    return dither_ordered(srgb, SIZE, SIZE, map, 0.03);
}

namespace {

// The painting's colour at (x, y) of 640x480, sRGB 0..1.
Rgb interlude_colour(double x, double y) {
    const double horizon = 300;
    // Sky: black at the top to indigo, twilight blue, then the coral
    // afterglow along the horizon.
    const double h = clamp01(y / horizon);
    Rgb c = mix(Rgb{0, 0, 0}, Rgb{0.22, 0.28, 0.62}, smoothstep(0.0, 0.75, h));
    c = mix(c, Rgb{0.95, 0.55, 0.42}, smoothstep(0.62, 1.0, h) * (0.75 + 0.25 * std::sin(x / 90)));
    c = mix(c, Rgb{1.0, 0.88, 0.72}, smoothstep(0.93, 1.0, h) * 0.8);
    // Stars in the dark half.
    const int cx = int(x) / 12, cy = int(y) / 12;
    const uint32_t hs = hash3(cx, cy, 0, 515);
    const double sx = cx * 12 + 6 + 5 * (hash_unit(hs) - 0.5), sy = cy * 12 + 6 + 5 * (hash_unit(hash_u32(hs)) - 0.5);
    const double star = std::pow(hash_unit(hash_u32(hs ^ 77)), 8) * (1 - h) *
                        std::exp(-((x - sx) * (x - sx) + (y - sy) * (y - sy)) / 1.2);
    c = mix(c, Rgb{0.85, 0.88, 1.0}, clamp01(star * 3));
    // Dunes: three ridges, far (moss in shade) to near (ochre and sand).
    const double ridges[][3] = {{292, 26, 0.011}, {340, 36, 0.007}, {400, 44, 0.005}};
    for (int i = 0; i < 3; ++i) {
        const double top = ridges[i][0] - ridges[i][1] * std::sin(x * ridges[i][2] + i * 1.7) -
                           10 * fbm({x / 120, i + 0.5}, 60 + uint32_t(i), 3);
        if (y < top) continue;
        const double below = clamp01((y - top) / 140);
        const double lit = 0.5 + 0.5 * std::cos(x * ridges[i][2] + i * 1.7 + 0.9);
        const double ripple = 0.08 * std::sin((x * 0.3 + y * 1.9) + 6 * fbm({x / 60, y / 30}, 90 + uint32_t(i), 3));
        const Rgb shade = i == 0 ? Rgb{0.16, 0.22, 0.14} : Rgb{0.30, 0.16, 0.06};
        const Rgb light = i == 0 ? Rgb{0.70, 0.74, 0.52} : (i == 1 ? Rgb{0.92, 0.70, 0.38} : Rgb{1.0, 0.84, 0.70});
        c = mix(shade, light, clamp01(lit * (1 - 0.6 * below) + ripple + 0.15 * (1 - below)));
        if (i == 2) c = mix(c, Rgb{0.55, 0.25, 0.22}, 0.35 * below);
    }
    // The hourglass half sunk in the near dune: two bulbs of glass and a
    // wooden frame, the sand running through the waist.
    const Vec2 p{x - 430, y - 250};
    const double bulb_top = sd2_ellipse(p, {0, -70}, {58, 66});
    const double bulb_bottom = sd2_ellipse(p, {0, 62}, {58, 66});
    const double waist = sd2_box(p, {0, -4}, {7, 14});
    const double glass = op_union(op_union(bulb_top, bulb_bottom), waist);
    const double frame = op_union(op_union(sd2_box(p, {0, -142}, {74, 7}, 2), sd2_box(p, {-66, 0}, {5, 140})),
                                  sd2_box(p, {66, 0}, {5, 140}));
    const double sand_in_glass = op_intersect(glass, op_union(sd2_box(p, {0, 90}, {60, 40}),
                                                              sd2_box(p, {0, -40}, {60, 6})));
    const double stream = sd2_box(p, {0, 40}, {1.5, 50});
    const bool under_dune = y > 400 - 44 * std::sin(x * 0.005 + 3.4) - 10 * fbm({x / 120, 2.5}, 62, 3);
    if (!under_dune) {
        if (glass < 0) {
            const double rim = smoothstep(-8, 0, glass);
            c = mix(c * 0.75 + Rgb{0.05, 0.07, 0.12}, Rgb{0.85, 0.90, 0.95}, rim * 0.6);
            const double glint = std::exp(-std::pow((p.x + 30 + p.y * 0.2) / 5, 2)) * (p.y < 0 ? 1 : 0.5);
            c = mix(c, Rgb{1, 1, 1}, clamp01(glint * 0.7));
        }
        if (op_union(sand_in_glass, stream) < 0) c = mix(Rgb{0.55, 0.34, 0.12}, Rgb{0.98, 0.80, 0.45}, clamp01(0.5 - p.x / 120));
        if (frame < 0) {
            const double grain = 0.12 * std::sin(p.y * 0.9 + 4 * fbm({p.x / 8, p.y / 40}, 33, 3));
            c = mix(Rgb{0.18, 0.08, 0.03}, Rgb{0.72, 0.45, 0.20}, clamp01(0.55 + grain - p.x / 200));
        }
    }
    return c;
}

}  // namespace

std::vector<uint8_t> make_interlude_picture() {
    constexpr int W = 640, H = 480;
    std::vector<Rgb> srgb(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Rgb sum{0, 0, 0};
            for (int s = 0; s < 4; ++s) sum += interlude_colour(x + 0.25 + 0.5 * (s & 1), y + 0.25 + 0.5 * (s >> 1));
            srgb[size_t(y) * W + size_t(x)] = sum * 0.25;
        }
    const InverseMap map(INTERLUDE_PALETTE);
    std::vector<uint8_t> out = dither_floyd_steinberg(srgb, W, H, map, 1.0);
    // The picture uses every colour of its palette: a colour the dither left
    // out takes the one pixel whose painted colour lies nearest to it, among
    // pixels whose own colour occurs elsewhere too.
    std::array<int, 256> count{};
    for (uint8_t c : out) ++count[c];
    for (int c = 0; c < 256; ++c) {
        if (count[size_t(c)] > 0) continue;
        const Lab want = palette_oklab(INTERLUDE_PALETTE, c);
        size_t best = 0;
        double best_d = 1e30;
        for (size_t i = 0; i < out.size(); ++i) {
            if (count[out[i]] < 2) continue;
            const double d = oklab_distance_sq(srgb_to_oklab(srgb[i]), want);
            if (d < best_d) {
                best_d = d;
                best = i;
            }
        }
        --count[out[best]];
        out[best] = uint8_t(c);
        ++count[size_t(c)];
    }
    return out;
}

}  // namespace sg::content
