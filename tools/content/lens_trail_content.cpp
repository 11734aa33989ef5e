#include "lens_trail_content.h"

#include <algorithm>
#include <cmath>

#include "color.h"
#include "mixtable.h"
#include "noise.h"
#include "parts/lens_trail.h"
#include "quantize.h"
#include "rng.h"
#include "shapes2d.h"

namespace sg::content {

namespace {

// Outline counts. The medallion: a disc of 83 points and two bracket arcs of
// 32 (16 on each rim); three prisms of n points give 4n - 4 faces each:
// 328 + 124 + 124 = 576 faces, 2 * 147 = 294 vertices.
constexpr int DISC_POINTS = 83;
constexpr int BRACKET_ARC_POINTS = 16;
constexpr double DISC_RADIUS = 0.78;                       // of MEDALLION_RADIUS
constexpr double BRACKET_INNER = 0.86, BRACKET_OUTER = 1.0;  // of MEDALLION_RADIUS
constexpr double BRACKET_HALF_ANGLE = 50 * PI / 180;
constexpr double DISC_HALF_THICKNESS = 5, BRACKET_HALF_THICKNESS = 4;  // object units

// The hourglass frame: an outer outline of 38 points, 3 points on the waist
// line between the openings, two openings of 20 points. Each cap is 86
// triangles, the walls 2 * 78: 328 faces; 2 * 81 = 162 vertices.
constexpr int FRAME_OUTER_POINTS = 38;
constexpr int FRAME_WAIST_POINTS = 3;
constexpr int FRAME_OPENING_POINTS = 20;
constexpr double FRAME_HALF_THICKNESS = 0.16;  // of the frame's half height

// A prism lying in the object's x-z plane: the outline's (x, y) become the
// object's (x, z), the thickness runs along y.
Mesh lay_flat(Mesh m) {
    for (Vec3& v : m.vertices) v = {v.x, v.z, v.y};
    orient_outward(m);
    return m;
}

double signed_area2(Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

}  // namespace

std::vector<std::array<int, 3>> zip_loops(const std::vector<Vec2>& points, const std::vector<int>& outer,
                                          const std::vector<int>& inner, Vec2 centre) {
    // Walk both loops once round in order of direction from the centre,
    // always stepping the loop whose next point comes first.
    auto unwrapped = [&](const std::vector<int>& loop, std::vector<int>& order, std::vector<double>& angle) {
        const int n = int(loop.size());
        int start = 0;
        auto dir = [&](int k) {
            const Vec2 d = points[size_t(loop[size_t(k)])] - centre;
            return std::atan2(d.y, d.x);
        };
        for (int k = 1; k < n; ++k)
            if (dir(k) < dir(start)) start = k;
        for (int k = 0; k <= n; ++k) {
            const int at = (start + k) % n;
            double a = dir(at);
            while (!angle.empty() && a <= angle.back()) a += 2 * PI;
            order.push_back(loop[size_t(at)]);
            angle.push_back(a);
        }
    };
    std::vector<int> o, i;
    std::vector<double> ao, ai;
    unwrapped(outer, o, ao);
    unwrapped(inner, i, ai);
    std::vector<std::array<int, 3>> tris;
    const size_t a = outer.size(), b = inner.size();
    size_t p = 0, q = 0;
    while (p < a || q < b) {
        std::array<int, 3> t;
        if (q == b || (p < a && ao[p + 1] <= ai[q + 1])) {
            t = {o[p], o[p + 1], i[q]};
            ++p;
        } else {
            t = {o[p], i[q + 1], i[q]};
            ++q;
        }
        if (signed_area2(points[size_t(t[0])], points[size_t(t[1])], points[size_t(t[2])]) < 0) std::swap(t[1], t[2]);
        tris.push_back(t);
    }
    return tris;
}

Mesh medallion_mesh() {
    const double R = MEDALLION_RADIUS;
    std::vector<Vec2> disc;
    for (int k = 0; k < DISC_POINTS; ++k) {
        const double a = 2 * PI * k / DISC_POINTS;
        disc.push_back({DISC_RADIUS * R * std::cos(a), DISC_RADIUS * R * std::sin(a)});
    }
    Mesh m = lay_flat(extrude(disc, DISC_HALF_THICKNESS, -DISC_HALF_THICKNESS));
    for (double side : {0.0, PI}) {
        std::vector<Vec2> arc;
        for (int k = 0; k < BRACKET_ARC_POINTS; ++k) {
            const double a = side - BRACKET_HALF_ANGLE + 2 * BRACKET_HALF_ANGLE * k / (BRACKET_ARC_POINTS - 1);
            arc.push_back({BRACKET_OUTER * R * std::cos(a), BRACKET_OUTER * R * std::sin(a)});
        }
        for (int k = BRACKET_ARC_POINTS - 1; k >= 0; --k) {
            const double a = side - BRACKET_HALF_ANGLE + 2 * BRACKET_HALF_ANGLE * k / (BRACKET_ARC_POINTS - 1);
            arc.push_back({BRACKET_INNER * R * std::cos(a), BRACKET_INNER * R * std::sin(a)});
        }
        append(m, lay_flat(extrude(arc, BRACKET_HALF_THICKNESS, -BRACKET_HALF_THICKNESS)));
    }
    return m;
}

Mesh hourglass_frame_mesh() {
    // In units of the half height: the outline is a rounded rectangle
    // (superellipse of exponent 4), 0.78 wide each side of the axis; each
    // opening is a bulb narrowing towards the waist at y = 0.
    std::vector<Vec2> pts;
    auto signed_pow = [](double c, double e) { return c < 0 ? -std::pow(-c, e) : std::pow(c, e); };
    for (int k = 0; k < FRAME_OUTER_POINTS; ++k) {
        const double a = 2 * PI * k / FRAME_OUTER_POINTS;
        pts.push_back({0.78 * signed_pow(std::cos(a), 0.5), 1.0 * signed_pow(std::sin(a), 0.5)});
    }
    // Exact waist ends (k = 0 and 19) avoid rounding off the y = 0 line.
    pts[0] = {0.78, 0};
    pts[FRAME_OUTER_POINTS / 2] = {-0.78, 0};
    const int waist = int(pts.size());
    for (int k = 0; k < FRAME_WAIST_POINTS; ++k) pts.push_back({-0.39 + 0.39 * k, 0});
    const Vec2 centres[2] = {{0, 0.52}, {0, -0.52}};
    int openings[2];
    for (int h = 0; h < 2; ++h) {
        openings[h] = int(pts.size());
        for (int k = 0; k < FRAME_OPENING_POINTS; ++k) {
            const double a = 2 * PI * (k + 0.5) / FRAME_OPENING_POINTS;
            const double towards_waist = std::max(0.0, h == 0 ? -std::sin(a) : std::sin(a));
            const double rx = 0.50 * (1 - 0.45 * towards_waist), ry = 0.34;
            pts.push_back(centres[h] + Vec2{rx * std::cos(a), ry * std::sin(a)});
        }
    }
    const int n = int(pts.size());

    std::vector<int> upper, lower, opening[2];
    for (int k = 0; k <= FRAME_OUTER_POINTS / 2; ++k) upper.push_back(k);
    for (int k = 0; k < FRAME_WAIST_POINTS; ++k) upper.push_back(waist + k);
    for (int k = FRAME_OUTER_POINTS / 2; k <= FRAME_OUTER_POINTS; ++k) lower.push_back(k % FRAME_OUTER_POINTS);
    for (int k = FRAME_WAIST_POINTS - 1; k >= 0; --k) lower.push_back(waist + k);
    for (int h = 0; h < 2; ++h)
        for (int k = 0; k < FRAME_OPENING_POINTS; ++k) opening[h].push_back(openings[h] + k);
    std::vector<std::array<int, 3>> cap = zip_loops(pts, upper, opening[0], centres[0]);
    const auto cap_lower = zip_loops(pts, lower, opening[1], centres[1]);
    cap.insert(cap.end(), cap_lower.begin(), cap_lower.end());

    Mesh m;
    for (const Vec2& p : pts) m.vertices.push_back({p.x, p.y, FRAME_HALF_THICKNESS});
    for (const Vec2& p : pts) m.vertices.push_back({p.x, p.y, -FRAME_HALF_THICKNESS});
    // Walls along each boundary edge taken with the frame on its left: the
    // outline counter-clockwise, the openings clockwise.
    auto wall = [&](int i, int j) {
        m.faces.push_back({i, j, n + j});
        m.faces.push_back({i, n + j, n + i});
    };
    for (int k = 0; k < FRAME_OUTER_POINTS; ++k) wall(k, (k + 1) % FRAME_OUTER_POINTS);
    for (int h = 0; h < 2; ++h)
        for (int k = 0; k < FRAME_OPENING_POINTS; ++k)
            wall(openings[h] + (k + 1) % FRAME_OPENING_POINTS, openings[h] + k);
    for (const auto& t : cap) {
        m.faces.push_back({t[0], t[2], t[1]});
        m.faces.push_back({n + t[0], n + t[1], n + t[2]});
    }
    m = lay_flat(std::move(m));
    fit_radius(m, HOURGLASS_FRAME_RADIUS);
    return m;
}

std::vector<uint8_t> make_medallion_object() { return encode_object3d(medallion_mesh(), false); }
std::vector<uint8_t> make_hourglass_frame_object() { return encode_object3d(hourglass_frame_mesh(), false); }
std::vector<uint8_t> make_lens_mix_table() { return make_mix_table(LENS_PALETTE); }

namespace {

// The signs carved into the painted band: a star, an hourglass, a crescent
// and a wave, in turn, each about 0.13 across; p is relative to the sign's
// centre, `up` the direction away from the medallion's centre.
double sign_distance(int which, Vec2 p, double up) {
    const Vec2 q = rotate2(p, -(up + PI / 2));  // the sign's own frame: y towards the centre
    switch (which % 4) {
    case 0:
        return sd2_polygon(q, star_points({0, 0}, 5, 0.075, 0.032, -PI / 2));
    case 1: {
        const double top = sd2_polygon(q, {{-0.055, -0.07}, {0.055, -0.07}, {0, 0}});
        const double bottom = sd2_polygon(q, {{-0.055, 0.07}, {0.055, 0.07}, {0, 0}});
        return op_union(op_union(top, bottom), op_union(sd2_box(q, {0, -0.075}, {0.065, 0.008}),
                                                        sd2_box(q, {0, 0.075}, {0.065, 0.008})));
    }
    case 2:
        return op_subtract(sd2_circle(q, {0, 0}, 0.065), sd2_circle(q, {0.03, -0.012}, 0.058));
    default: {
        double d = 1e9;
        for (int k = 0; k < 3; ++k) {
            const double y = -0.04 + 0.04 * k;
            d = op_union(d, sd2_segment(q, {-0.06, y + 0.012}, {-0.02, y - 0.012}, 0.009));
            d = op_union(d, sd2_segment(q, {-0.02, y - 0.012}, {0.02, y + 0.012}, 0.009));
            d = op_union(d, sd2_segment(q, {0.02, y + 0.012}, {0.06, y - 0.012}, 0.009));
        }
        return d;
    }
    }
}

// The large hourglass in the middle of the medallion.
double centre_sign_distance(Vec2 p) {
    const double bulbs = op_union(sd2_polygon(p, {{-0.21, -0.27}, {0.21, -0.27}, {0.025, -0.015}, {-0.025, -0.015}}),
                                  sd2_polygon(p, {{-0.21, 0.27}, {0.21, 0.27}, {0.025, 0.015}, {-0.025, 0.015}}));
    const double glass = op_subtract(bulbs, sd2_polygon(p, {{-0.15, -0.23}, {0.15, -0.23}, {0, -0.05}}));
    const double plates = op_union(sd2_box(p, {0, -0.31}, {0.27, 0.03}, 0.01), sd2_box(p, {0, 0.31}, {0.27, 0.03}, 0.01));
    return op_union(glass, plates);
}

// What one point of the page shows, in sRGB. x, y in medallion radii about
// the page's centre texel.
Rgb stone_page(double x, double y) {
    const Vec2 p{x, y};
    const double r = length(p);
    const double angle = std::atan2(y, x);

    // Sandstone: grain, larger mottling and a few fine cracks.
    const double grain = fbm(p * 9.0, 391u, 5);
    const double mottle = fbm(p * 2.2, 392u, 3);
    const Worley cells = worley(p * 3.4, 393u);
    Rgb stone = mix(Rgb{0.55, 0.42, 0.28}, Rgb{0.80, 0.68, 0.50}, clamp01(0.5 + 0.45 * mottle + 0.25 * grain));
    stone = stone * (1 - 0.35 * (1 - smoothstep(0.0, 0.012, cells.border)));

    // A carved sign, d < 0 inside it: the groove holds the inlay, and its
    // walls, `width` wide on either side of the edge, fall into shadow.
    auto carve = [](Rgb base, double d, Rgb inlay, double width) {
        if (d > width) return base;
        const Rgb c = d < 0 ? inlay : base;
        return c * (1 - 0.45 * (1 - smoothstep(0.0, width, std::abs(d))));
    };

    Rgb c = stone;
    if (r < DISC_RADIUS) {
        // Lapis paint worn back to the stone in patches.
        const double wear = fbm(p * 5.0, 394u, 4);
        const Rgb lapis = mix(Rgb{0.10, 0.17, 0.48}, Rgb{0.16, 0.28, 0.66}, clamp01(0.5 + 0.6 * grain));
        c = mix(lapis, stone, smoothstep(0.28, 0.42, wear));
        // Small gilded stars sprinkled over the paint.
        const Worley dots = worley(p * 11.0, 395u, 0.8);
        if ((dots.cell & 7u) == 0) c = mix(Rgb{0.95, 0.80, 0.35}, c, smoothstep(0.05, 0.09, dots.f1));

        // Gold rings about the centre and along the rim.
        const double ring = op_union(std::abs(r - 0.40) - 0.012, std::abs(r - 0.72) - 0.035);
        const Rgb gold = mix(Rgb{0.62, 0.40, 0.10}, Rgb{0.98, 0.84, 0.40}, clamp01(0.55 + 0.5 * grain));
        c = mix(gold, c, smoothstep(-0.003, 0.004, ring));

        // Eight signs in the band between the rings, gilded in their grooves.
        const int count = 8;
        const double step = 2 * PI / count;
        const int k = int(std::floor((angle + step / 2) / step));
        const double a = k * step;
        const Vec2 at{0.56 * std::cos(a), 0.56 * std::sin(a)};
        const double d = sign_distance((k % count + count) % count, p - at, a);
        c = carve(c, d, gold, 0.012);
        // The hourglass in the middle.
        c = carve(c, centre_sign_distance(p), gold, 0.014);
        // Notches around the rim.
        const double notch_phase = angle / (2 * PI) * 48;
        const double notch = std::abs(notch_phase - std::round(notch_phase)) / 48 * 2 * PI * r;
        if (std::abs(r - 0.72) < 0.03) c = carve(c, notch - 0.006, Rgb{0.45, 0.28, 0.06}, 0.006);
    } else {
        // Outside the disc: bare stone, with carved ticks where the brackets lie.
        const double tick_phase = angle / (2 * PI) * 36;
        const double tick = std::abs(tick_phase - std::round(tick_phase)) / 36 * 2 * PI * r;
        const double ticks = op_intersect(tick - 0.008, std::abs(r - 0.93) - 0.05);
        c = carve(c, ticks, stone * 0.55, 0.01);
        const double groove = std::abs(r - 0.82) - 0.01;
        c = carve(c, groove, stone * 0.5, 0.008);
    }
    return c;
}

}  // namespace

std::vector<uint8_t> make_medallion_texture() {
    // Texel (u, v) stands for object x = u - 127, z = v - 127 at the planar
    // mapping's 1 texel per unit; four samples per texel.
    constexpr int SIZE = 256;
    std::vector<Rgb> srgb(size_t(SIZE) * SIZE);
    for (int v = 0; v < SIZE; ++v)
        for (int u = 0; u < SIZE; ++u) {
            Rgb sum{0, 0, 0};
            for (int s = 0; s < 4; ++s) {
                const double x = (u - 127 + 0.25 + 0.5 * (s & 1)) / MEDALLION_RADIUS;
                const double y = (v - 127 + 0.25 + 0.5 * (s >> 1)) / MEDALLION_RADIUS;
                sum += stone_page(x, y);
            }
            srgb[size_t(v) * SIZE + size_t(u)] = sum * 0.25;
        }
    const InverseMap map(LENS_PALETTE, 1, 255);
    return dither_ordered(srgb, SIZE, SIZE, map, 0.035);
}

}  // namespace sg::content
