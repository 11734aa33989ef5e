#include "sliding_picture_content.h"

#include <algorithm>
#include <cmath>

#include "color.h"
#include "noise.h"
#include "parallel.h"
#include "parts/sliding_picture.h"
#include "quantize.h"
#include "rng.h"
#include "shapes2d.h"

namespace sg::content {

// ---- the jewelled hourglass --------------------------------------------------------

namespace {

// Profiles as (radius, y) from top to bottom, y down, symmetric about y = 0;
// the whole object sits HOURGLASS_DROP lower, where it shows in the middle
// of the frame as the part projects it. The eye is level with the middle of
// the glass, so the top of the upper plate and the bottom of the lower plate
// (and of the pieces set into them) are never seen and are left open, as are
// the ends of the glass and the columns, which lie inside the plates.
constexpr double HOURGLASS_DROP = 8;
constexpr int GLASS_SEGMENTS = 24, PLATE_SEGMENTS = 26, COLUMN_SEGMENTS = 6;
constexpr double COLUMN_RADIUS = 178;  // distance of the columns from the axis
constexpr int GEMS_PER_PLATE = 16;
constexpr double GEM_RADIUS = 226, GEM_Y = 278.5;
constexpr int BAND_AROUND = 14, BAND_TUBE = 3;  // the gold band round the waist

// A lathe, with the cap of its first or last ring left off when asked.
Mesh lathe_caps(const std::vector<Vec2>& profile, int segments, bool first_cap, bool last_cap) {
    Mesh m = lathe(profile, segments);
    const int last_ring = int(profile.size()) - 1;
    std::erase_if(m.faces, [&](const std::array<int, 3>& f) {
        auto ring = [&](int v) { return v / segments; };
        const bool on_first = ring(f[0]) == 0 && ring(f[1]) == 0 && ring(f[2]) == 0;
        const bool on_last = ring(f[0]) == last_ring && ring(f[1]) == last_ring && ring(f[2]) == last_ring;
        return (on_first && !first_cap) || (on_last && !last_cap);
    });
    return m;
}

// The profile and its mirror below y = 0 (the middle ring once when the
// profile ends on y = 0).
std::vector<Vec2> mirrored(const std::vector<Vec2>& top_half) {
    std::vector<Vec2> p = top_half;
    for (auto it = top_half.rbegin(); it != top_half.rend(); ++it)
        if (it->y != 0) p.push_back({it->x, -it->y});
    return p;
}
std::vector<Vec2> flipped(const std::vector<Vec2>& profile) {
    std::vector<Vec2> p;
    for (auto it = profile.rbegin(); it != profile.rend(); ++it) p.push_back({it->x, -it->y});
    return p;
}

Mesh moved(Mesh m, Vec3 by) {
    for (Vec3& v : m.vertices) v = v + by;
    return m;
}

// A cut gem: an octahedron stretched outwards from the axis.
Mesh gem(Vec3 centre, double angle) {
    const Vec3 out{std::cos(angle), 0, std::sin(angle)}, side{-std::sin(angle), 0, std::cos(angle)};
    Mesh m;
    m.vertices = {centre + out * 11.0, centre - out * 5.0, centre + side * 9.0,
                  centre - side * 9.0, centre + Vec3{0, -8, 0}, centre + Vec3{0, 8, 0}};
    m.faces = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    orient_outward(m);
    return m;
}

}  // namespace

Mesh jewelled_hourglass_mesh() {
    Mesh m;  // built about the y axis, y down
    // The glass: two bulbs meeting at a narrow waist.
    append(m, lathe_caps(mirrored({{62, -270}, {118, -248}, {140, -200}, {120, -135}, {60, -60}, {16, -12}}),
                         GLASS_SEGMENTS, false, false));
    // The plates: a bevelled edge, the rim, a moulding and the underside in
    // two rings (short faces sort better against the glass).
    const std::vector<Vec2> plate = {{196, -295}, {214, -291}, {222, -283}, {222, -274},
                                     {210, -268}, {150, -264}, {66, -264}};
    append(m, lathe_caps(plate, PLATE_SEGMENTS, false, true));
    append(m, lathe_caps(flipped(plate), PLATE_SEGMENTS, true, false));
    for (int c = 0; c < 4; ++c) {
        const double a = PI / 4 + c * PI / 2;
        const Vec3 at{COLUMN_RADIUS * std::cos(a), 0, COLUMN_RADIUS * std::sin(a)};
        // A turned column with collars near both ends.
        append(m, moved(lathe_caps(mirrored({{9, -268}, {16, -252}, {10, -234}, {12, -160}, {13, 0}}), COLUMN_SEGMENTS,
                                   false, false),
                        at));
    }
    for (int side = -1; side <= 1; side += 2)
        for (int g = 0; g < GEMS_PER_PLATE; ++g) {
            const double a = 2 * PI * (g + 0.5 * (side + 1) / 2) / GEMS_PER_PLATE;
            append(m, gem({GEM_RADIUS * std::cos(a), side * GEM_Y, GEM_RADIUS * std::sin(a)}, a));
        }
    append(m, torus(BAND_AROUND, BAND_TUBE, 19, 6, 8, PI));
    // Into the part's frame: x stays, the lathe's z becomes y (about the
    // axis), and up (-y) becomes z; a proper rotation, so faces keep their
    // sense.
    for (Vec3& v : m.vertices) v = {v.x, v.z + HOURGLASS_AXIS_Y, -(v.y + HOURGLASS_DROP)};
    return m;
}

std::vector<uint8_t> make_jewelled_hourglass_object() { return encode_object3d(jewelled_hourglass_mesh(), true); }

// ---- the painting ---------------------------------------------------------------------

namespace {

// The painting is composed on a 320 x 240 canvas of square units (4:3); a
// 320x400 pixel is 0.6 units tall.
constexpr int PICTURE_WIDTH = 320, PICTURE_HEIGHT = 400;
constexpr double PIXEL_HEIGHT = 0.6;
constexpr double HORIZON = 158;
constexpr double GROUND = 206;  // the foot of the gateway
constexpr double MIDDLE = 160;

Rgb ramp(double t, std::initializer_list<std::pair<double, Rgb>> stops) {
    auto it = stops.begin();
    if (t <= it->first) return it->second;
    for (auto next = it + 1; next != stops.end(); ++it, ++next)
        if (t <= next->first) return mix(it->second, next->second, (t - it->first) / (next->first - it->first));
    return (stops.end() - 1)->second;
}

// Carved signs in cells of w x h units: a bar, a sun, an eye, water, a bird
// or an ankh, picked per cell. Negative inside the sign.
double glyph_distance(Vec2 p, Vec2 origin, double w, double h, uint32_t seed) {
    const int cx = int(std::floor((p.x - origin.x) / w)), cy = int(std::floor((p.y - origin.y) / h));
    const Vec2 c{origin.x + (cx + 0.5) * w, origin.y + (cy + 0.5) * h};
    const Vec2 q = p - c;
    const double s = std::min(w, h) * 0.5;
    switch (hash3(cx, cy, 0, seed) % 6) {
        case 0: return sd2_box(q, {0, 0}, {s * 0.16, h * 0.36});
        case 1: return std::abs(sd2_circle(q, {0, 0}, s * 0.55)) - s * 0.14;
        case 2: return op_union(std::abs(sd2_ellipse(q, {0, 0}, {s * 0.75, s * 0.38})) - s * 0.1,
                                sd2_circle(q, {0, 0}, s * 0.18));
        case 3: {
            double d = 1e9;
            for (int k = -1; k <= 1; ++k) d = std::min(d, std::abs(q.y - k * h * 0.22 - 0.6 * std::sin(q.x * 2.2)) - 0.32);
            return op_intersect(d, std::abs(q.x) - s * 0.8);
        }
        case 4: return op_union(sd2_ellipse(q, {0.5, 0.8}, {s * 0.55, s * 0.32}), sd2_circle(q, {-s * 0.45, -s * 0.2}, s * 0.22));
        default:
            return op_union(op_union(std::abs(sd2_ellipse(q, {0, -h * 0.18}, {s * 0.3, s * 0.38})) - s * 0.1,
                                     sd2_box(q, {0, h * 0.02}, {s * 0.55, s * 0.1})),
                            sd2_box(q, {0, h * 0.22}, {s * 0.12, h * 0.2}));
    }
}

// One pylon tower's outline (left tower; the right one is its mirror).
double tower_distance(Vec2 p) {
    return sd2_polygon(p, {{64, GROUND}, {150, GROUND}, {142, 96}, {74, 96}});
}
double cornice_distance(Vec2 p) { return sd2_box(p, {108, 91}, {37, 5}, 1); }

double obelisk_distance(Vec2 p, double x) {
    return sd2_polygon(p, {{x - 8, 214}, {x + 8, 214}, {x + 5, 84}, {x, 73}, {x - 5, 84}});
}

// The winged sun disc above the gate: disc, wings with three rows of
// feathers. Returns the colour and coverage (0 outside).
bool winged_sun(Vec2 p, Rgb& out) {
    const Vec2 c{MIDDLE, 52};
    const Vec2 q = p - c;
    const double disc = sd2_circle(q, {0, 0}, 15);
    if (disc < 0) {
        const double lit = clamp01(0.55 - (q.x + q.y) / 30);
        out = mix(Rgb{0.72, 0.36, 0.06}, Rgb{1.0, 0.90, 0.50}, lit);
        if (disc > -1.4) out = out * 0.45;
        return true;
    }
    // The cobras either side of the disc.
    for (int side = -1; side <= 1; side += 2)
        if (sd2_ellipse(q, {side * 15.5, 7}, {3, 7}) < 0) {
            out = Rgb{0.85, 0.55, 0.14} * (0.8 + 0.2 * (q.y > 8 ? 0.5 : 1.0));
            return true;
        }
    const double ax = std::abs(q.x);
    if (ax < 13 || ax > 108) return false;
    const double a = (ax - 13) / 95;  // along the wing, 0 at the disc
    const double top = -9 - 7 * std::sin(a * PI * 0.55);
    double bottom = 12 - 14 * a * a;
    bottom -= 1.8 * std::abs(std::sin(ax * PI / 5.5)) * (0.4 + 0.6 * a);  // scalloped feather tips
    if (q.y < top || q.y > bottom) return false;
    const double b = (q.y - top) / (bottom - top);  // across the wing, 0 at its top
    const Rgb gold = mix(Rgb{0.78, 0.44, 0.10}, Rgb{1.0, 0.84, 0.42}, clamp01(1 - b * 0.8 - a * 0.2));
    const Rgb lapis{0.10, 0.20, 0.58};
    Rgb c2 = gold;
    if (b < 0.3) {
        // Coverts: rows of small scales.
        const double sx = std::fmod(ax + (int(q.y / 2.4) % 2) * 1.8, 3.6);
        if (sx < 0.6) c2 = gold * 0.6;
    } else if (b < 0.36 || (b > 0.6 && b < 0.66)) {
        c2 = lapis;  // the bands between the rows
    } else {
        // Long feathers, their shafts slanting out to the tips.
        const double slant = ax + (b - 0.36) * 6;
        if (std::fmod(slant, b < 0.6 ? 4.0 : 5.5) < 0.8) c2 = mix(gold, lapis, 0.55);
    }
    out = c2;
    return true;
}

// A palm leaning from its foot to its crown, with drooping fronds.
bool palm(Vec2 p, Vec2 foot, Vec2 crown, double lean, uint32_t seed, Rgb& out) {
    // The trunk: a slightly bent capsule chain with rings.
    bool hit = false;
    for (int i = 0; i < 12; ++i) {
        const double t0 = i / 12.0, t1 = (i + 1) / 12.0;
        auto at = [&](double t) { return foot + (crown - foot) * t + Vec2{lean * std::sin(t * PI * 0.8), 0}; };
        const double width = 3.4 - 1.4 * t0;
        if (sd2_segment(p, at(t0), at(t1), width) < 0) {
            const double ring = std::fmod(length(p - foot) * 0.9, 3.0);
            out = mix(Rgb{0.16, 0.10, 0.08}, Rgb{0.48, 0.32, 0.22}, clamp01(0.4 + (p.x - at(t0).x) * 0.12)) *
                  (ring < 0.7 ? 0.7 : 1.0);
            hit = true;
        }
    }
    const Vec2 top = crown + Vec2{lean * std::sin(PI * 0.8), 0};
    Pcg32 rng(seed);
    for (int f = 0; f < 9; ++f) {
        const double dir = -PI / 2 + (f - 4) * 0.42 + rng.range(-0.12, 0.12);
        const double len = rng.range(30, 42);
        for (int s = 0; s < 16; ++s) {
            const double t0 = s / 16.0, t1 = (s + 1) / 16.0;
            auto at = [&](double t) {
                const double droop = t * t * 26;  // the fronds bend down under their weight
                return top + Vec2{std::cos(dir) * len * t, std::sin(dir) * len * t + droop};
            };
            const double width = 3.6 * (1 - t0) + 0.6;
            const Vec2 a = at(t0), b = at(t1);
            const double d = sd2_segment(p, a, b, width);
            if (d < 0) {
                // Leaflets: stripes across the frond.
                const double across = std::fmod(std::abs(dot(p - a, b - a) / length(b - a)) * 1.3 + s, 1.6);
                const double lit = clamp01(0.5 - (p.y - a.y) * 0.15 + 0.3 * (1 - t0));
                out = mix(Rgb{0.03, 0.08, 0.04}, Rgb{0.36, 0.46, 0.18}, lit) * (across < 0.45 ? 0.65 : 1.0);
                hit = true;
            }
        }
    }
    return hit;
}

Rgb painting_colour(double x, double y) {
    const Vec2 p{x, y};
    // The sky: night lapis above, the dawn's glow at the horizon behind the
    // gate, the last stars high up.
    Rgb c = ramp(y / HORIZON, {{0.0, {0.02, 0.03, 0.13}}, {0.35, {0.06, 0.13, 0.40}}, {0.65, {0.22, 0.34, 0.62}},
                               {0.86, {0.66, 0.54, 0.66}}, {1.0, {1.0, 0.76, 0.48}}});
    const double dawn = std::exp(-(x - MIDDLE) * (x - MIDDLE) / (2 * 75.0 * 75.0) - (y - HORIZON) * (y - HORIZON) / (2 * 40.0 * 40.0));
    c = mix(c, Rgb{1.0, 0.86, 0.58}, 0.7 * dawn);
    if (y < 95) {
        const int sx = int(x / 5), sy = int(y / 5);
        const uint32_t h = hash3(sx, sy, 0, 6101);
        const Vec2 star{sx * 5 + 5 * hash_unit(h), sy * 5 + 5 * hash_unit(hash_u32(h))};
        const double b = std::pow(hash_unit(hash_u32(h ^ 9u)), 10) * (1 - y / 95);
        c = mix(c, Rgb{0.9, 0.92, 1.0}, clamp01(b * 3 * std::exp(-dot(p - star, p - star) / 0.5)));
    }
    Rgb sun;
    if (winged_sun(p, sun)) c = sun;

    // Far dunes along the horizon, rose in the dawn.
    const double dune = HORIZON - 5 - 5 * std::sin(x / 37 + 1.1) - 4 * fbm({x / 60, 0.5}, 6102, 3);
    if (y > dune) {
        const double far = clamp01((y - dune) / (GROUND + 34 - dune));
        c = mix(Rgb{0.70, 0.48, 0.50}, Rgb{0.88, 0.64, 0.40}, far);
        c = c * (1 + 0.06 * std::sin(x * 0.45 + y * 1.7 + 5 * fbm({x / 40, y / 12}, 6103, 3)));
        // The paved way from the door, widening towards the viewer.
        if (y > GROUND) {
            const double t = (y - GROUND) / (240 - GROUND);
            const double half = 10 + 36 * t;
            if (std::abs(x - MIDDLE) < half) {
                c = Rgb{0.82, 0.68, 0.52};
                const double row = std::fmod(std::log(1 + (y - GROUND)) * 6, 1.0);
                const double col = std::fmod((x - MIDDLE) / half * 3 + 10, 1.0);
                if (row < 0.12 || col < 0.05) c = c * 0.62;
                // The light from the door spills along it.
                c = mix(c, Rgb{1.0, 0.86, 0.56}, 0.45 * (1 - t) * clamp01(1 - std::abs(x - MIDDLE) / half));
            }
            // The towers' long shadows reach towards the viewer.
            const double spread = 1 + 1.8 * t;
            const double rel = std::abs(x - MIDDLE) / spread;
            if (rel > 10.5 && rel < 96 * (1 - 0.1 * t)) c = mix(c * 0.5, Rgb{0.24, 0.16, 0.32}, 0.35);
        }
    }

    // The gateway: two towers, the gate between, lit from behind by the
    // dawn (front faces in cool shade, the edges rim-lit in gold).
    const Vec2 mirror{x < MIDDLE ? x : 2 * MIDDLE - x, y};
    const double tower = tower_distance(mirror);
    const double cornice = cornice_distance(mirror);
    const double gate = sd2_box(p, {MIDDLE, 161}, {22, 45});
    const double gate_cornice = sd2_box(p, {MIDDLE, 114}, {26, 4.5}, 1);
    const double door = sd2_box(p, {MIDDLE, 170}, {9, 36});
    const double stone = op_union(op_union(tower, cornice), op_union(gate, gate_cornice));
    if (stone < 0) {
        const double up = clamp01((GROUND - y) / 120);
        c = mix(Rgb{0.34, 0.25, 0.26}, Rgb{0.62, 0.47, 0.40}, 0.35 + 0.5 * up);
        c = c * (0.94 + 0.08 * fbm({x / 6, y / 6}, 6104, 3));
        // Rim light on the outer and upper edges.
        const double rim = smoothstep(-2.2, 0, stone);
        c = mix(c, Rgb{1.0, 0.80, 0.50}, 0.65 * rim * (y < GROUND - 2 ? 1 : 0));
        if (cornice < 0 || gate_cornice < 0) {
            // The cavetto cornices catch the sky: lighter, with a dark groove.
            c = mix(c, Rgb{0.78, 0.64, 0.56}, 0.4);
            if (std::abs(y - (cornice < 0 ? 94.5 : 117.5)) < 0.8) c = c * 0.55;
        }
        // Registers of carved signs on the towers' faces.
        const bool in_register = (y > 104 && y < 140) || (y > 150 && y < 198);
        if (tower < -3 && in_register && cornice > 0) {
            const double g = glyph_distance(mirror, {80, 104}, 7, 9.2, x < MIDDLE ? 6105 : 6106);
            if (g < 0) c = c * 0.58;
            else if (g < 0.7) c = mix(c, Rgb{0.95, 0.78, 0.55}, 0.35);
        }
        if (tower < -1 && (std::abs(y - 145) < 0.7 || std::abs(y - 102) < 0.6)) c = c * 0.6;
        // The lintel's small winged disc.
        const Vec2 l = p - Vec2{MIDDLE, 125};
        if (sd2_ellipse(l, {0, 0}, {4.5, 3.5}) < 0) c = Rgb{1.0, 0.78, 0.34};
        else if (std::abs(l.x) < 17 && std::abs(l.y) < 1.6 - std::abs(l.x) * 0.06) c = Rgb{0.95, 0.70, 0.30};
        // Through the door, the sunrise.
        if (door < 0) {
            const double glow = clamp01(1 - length(Vec2{(x - MIDDLE) / 9, (y - 200) / 40}));
            c = mix(Rgb{0.98, 0.62, 0.30}, Rgb{1.0, 0.97, 0.84}, glow);
        }
    }
    // Flag masts before the towers with lapis pennants.
    for (double mx : {98.0, 122.0, 2 * MIDDLE - 98.0, 2 * MIDDLE - 122.0}) {
        if (std::abs(x - mx) < 0.9 && y > 72 && y < GROUND) c = Rgb{0.16, 0.10, 0.09};
        const double side = mx < MIDDLE ? 1 : -1;
        const double along = (x - mx) * side;
        if (along > 0.6 && along < 12) {
            const double wave = 1.2 * std::sin(along * 0.7 + mx);
            if (y > 73 + wave + along * 0.15 && y < 79 + wave - along * 0.15) c = along < 6 ? Rgb{0.16, 0.28, 0.70} : Rgb{0.86, 0.42, 0.44};
        }
    }
    // Obelisks: a column of signs down each, the pyramidion gilded.
    for (double ox : {34.0, 2 * MIDDLE - 34.0}) {
        const double d = obelisk_distance(p, ox);
        if (d >= 0) continue;
        if (y < 84) {
            c = mix(Rgb{0.80, 0.50, 0.12}, Rgb{1.0, 0.92, 0.56}, clamp01(0.5 + (ox < MIDDLE ? x - ox : ox - x) * 0.15));
            continue;
        }
        const double towards = (ox < MIDDLE ? x - ox : ox - x);  // towards the glow
        c = mix(Rgb{0.30, 0.22, 0.24}, Rgb{0.62, 0.46, 0.38}, clamp01(0.4 + towards * 0.08));
        c = mix(c, Rgb{1.0, 0.78, 0.48}, 0.6 * smoothstep(-1.6, 0, d) * (towards > 0 ? 1 : 0.2));
        if (y > 96 && y < 204 && glyph_distance(p, {ox - 2.5, 96}, 5, 8, 6107 + uint32_t(ox)) < 0) c = c * 0.6;
    }
    // Palms at both edges.
    Rgb leaf;
    if (palm(p, {6, 244}, {20, 118}, 6, 6108, leaf)) c = leaf;
    if (palm(p, {318, 244}, {300, 126}, -7, 6109, leaf)) c = leaf;
    if (palm(p, {296, 246}, {286, 150}, -3, 6110, leaf)) c = leaf;
    return c;
}

}  // namespace

std::vector<uint8_t> make_sliding_picture() {
    std::vector<Rgb> srgb(size_t(PICTURE_WIDTH) * PICTURE_HEIGHT);
    parallel_for(PICTURE_HEIGHT, [&](int y) {
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            Rgb sum{0, 0, 0};
            for (int s = 0; s < 4; ++s)
                sum += painting_colour(x + 0.25 + 0.5 * (s & 1), (y + 0.25 + 0.5 * (s >> 1)) * PIXEL_HEIGHT);
            srgb[size_t(y) * PICTURE_WIDTH + size_t(x)] = sum * 0.25;
        }
    });
    const InverseMap map(SLIDING_PICTURE_PALETTE);
    return dither_floyd_steinberg(srgb, PICTURE_WIDTH, PICTURE_HEIGHT, map, 0.85);
}

}  // namespace sg::content
