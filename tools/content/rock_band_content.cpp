#include "rock_band_content.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "color.h"
#include "noise.h"
#include "parts/rock_band.h"
#include "quantize.h"
#include "rng.h"

namespace sg::content {

namespace {

// ---- the band ------------------------------------------------------------------

constexpr int SECTIONS = 120;
constexpr double UPPER_Y = 34, LOWER_Y = -39;
constexpr double LEAN = 26;             // the upper edge this much further out
constexpr double LOWER_CLEARANCE = 27;  // the lower edge's distance outside the path
constexpr int UPPER_U = -14, LOWER_U = 11;
// The band's bounds in x and z.
constexpr double X_LOW = -300, X_HIGH = 303, Z_LOW = -410, Z_HIGH = 381;

// Texture z of the sections: from -126 in steps of 2 (a few of 3) to 113.
// Where v = 2z + 127 wraps (between z = -64 and -63, and 64 and 65) two
// sections share one place, so that no face interpolates v the long way
// round; the closing quad from 113 back to -126 carries the 34 texels that
// make the round exactly 512, two periods of the page.
constexpr int CLOSING_TEXELS = 34;
struct ZStep {
    int dz;
    bool wrap;
};
std::vector<ZStep> z_steps() {
    std::vector<ZStep> steps;
    auto run = [&](int count, std::initializer_list<int> threes) {
        for (int i = 0; i < count; ++i)
            steps.push_back({std::find(threes.begin(), threes.end(), i) != threes.end() ? 3 : 2, false});
    };
    run(30, {10, 20});  // -126 .. -64
    steps.push_back({1, true});
    run(63, {31});  // -63 .. 64
    steps.push_back({1, true});
    run(24, {});  // 65 .. 113
    return steps;
}

// The camera's loop in band coordinates: point k at (x_k, -z_k).
std::vector<Vec2> camera_loop() {
    std::vector<Vec2> c;
    for (const PathPoint& p : camera_path) c.push_back({double(p.x), -double(p.z)});
    return c;
}

double signed_area(const std::vector<Vec2>& loop) {
    double a = 0;
    for (size_t i = 0; i < loop.size(); ++i) a += cross(loop[i], loop[(i + 1) % loop.size()]);
    return a / 2;
}

// A closed uniform Catmull-Rom curve through the points, `per` samples a span.
std::vector<Vec2> catmull_rom_loop(const std::vector<Vec2>& p, int per) {
    std::vector<Vec2> out;
    const size_t n = p.size();
    for (size_t k = 0; k < n; ++k) {
        const Vec2 p0 = p[(k + n - 1) % n], p1 = p[k], p2 = p[(k + 1) % n], p3 = p[(k + 2) % n];
        for (int s = 0; s < per; ++s) {
            const double t = double(s) / per, t2 = t * t, t3 = t2 * t;
            out.push_back(0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t2 +
                                 (3.0 * p1 - p0 - 3.0 * p2 + p3) * t3));
        }
    }
    return out;
}

// Andrew's monotone chain, counter-clockwise.
std::vector<Vec2> convex_hull(std::vector<Vec2> pts) {
    std::sort(pts.begin(), pts.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Vec2> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 1] - h[k - 2], pts[i] - h[k - 2]) <= 0) --k;
        h[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 1] - h[k - 2], pts[i - 1] - h[k - 2]) <= 0) --k;
        h[k++] = pts[i - 1];
    }
    h.resize(k - 1);
    return h;
}

// Chaikin's corner cutting: a convex polygon stays convex and gets smooth.
std::vector<Vec2> chaikin(const std::vector<Vec2>& p, int rounds) {
    std::vector<Vec2> cur = p;
    for (int r = 0; r < rounds; ++r) {
        std::vector<Vec2> next;
        for (size_t i = 0; i < cur.size(); ++i) {
            const Vec2 a = cur[i], b = cur[(i + 1) % cur.size()];
            next.push_back(a * 0.75 + b * 0.25);
            next.push_back(a * 0.25 + b * 0.75);
        }
        cur = std::move(next);
    }
    return cur;
}

// A closed polyline walked by arc length.
struct ArcLoop {
    std::vector<Vec2> p;
    std::vector<double> s;  // arc length at p[i]; s.back() is the whole length
    double length() const { return s.back(); }
    Vec2 at(double t) const {
        t = std::fmod(t, length());
        if (t < 0) t += length();
        const size_t i = size_t(std::upper_bound(s.begin(), s.end(), t) - s.begin()) - 1;
        const Vec2 a = p[i % p.size()], b = p[(i + 1) % p.size()];
        const double span = s[i + 1] - s[i];
        return span > 0 ? a + (b - a) * ((t - s[i]) / span) : a;
    }
    Vec2 tangent(double t) const {
        const Vec2 d = at(t + 2) - at(t - 2);
        return d * (1.0 / length_of(d));
    }
    static double length_of(Vec2 d) { return std::sqrt(dot(d, d)); }
};
ArcLoop arc_loop(const std::vector<Vec2>& p) {
    ArcLoop a{p, {0}};
    for (size_t i = 0; i < p.size(); ++i) a.s.push_back(a.s.back() + ArcLoop::length_of(p[(i + 1) % p.size()] - p[i]));
    return a;
}

RockBand build_band() {
    std::vector<Vec2> path = catmull_rom_loop(camera_loop(), 16);
    // The loop runs clockwise (negative area); outward is then to the left.
    const double turn = signed_area(path) < 0 ? 1 : -1;
    auto outward = [turn](Vec2 d) { return Vec2{-d.y * turn, d.x * turn}; };
    std::vector<Vec2> offset;
    for (size_t i = 0; i < path.size(); ++i) {
        Vec2 d = path[(i + 1) % path.size()] - path[(i + path.size() - 1) % path.size()];
        d = d * (1.0 / ArcLoop::length_of(d));
        offset.push_back(path[i] + outward(d) * LOWER_CLEARANCE);
    }
    // Convex, so that from inside no part of the band hides another (the
    // faces are drawn in stored order), and walked the camera's way round.
    std::vector<Vec2> lower = chaikin(convex_hull(offset), 5);
    if (signed_area(lower) * signed_area(path) < 0) std::reverse(lower.begin(), lower.end());
    const ArcLoop loop = arc_loop(lower);

    const std::vector<ZStep> steps = z_steps();
    if (steps.size() != SECTIONS - 1) throw std::logic_error("rock band: wrong number of texture steps");
    int advance = CLOSING_TEXELS;
    for (const ZStep& st : steps) advance += st.wrap ? 0 : 2 * st.dz;
    const double per_texel = loop.length() / advance;
    const double closing = CLOSING_TEXELS * per_texel;

    // The closing quad goes where the loop is straightest over its length.
    double best_start = 0, best_bow = 1e30;
    for (double t = 0; t < loop.length(); t += 1.0) {
        const Vec2 a = loop.at(t), b = loop.at(t + closing);
        const Vec2 along = (b - a) * (1.0 / ArcLoop::length_of(b - a));
        double bow = 0;
        for (double u = 2; u < closing; u += 2) bow = std::max(bow, std::abs(cross(along, loop.at(t + u) - a)));
        if (bow < best_bow) {
            best_bow = bow;
            best_start = t;
        }
    }

    RockBand band;
    std::vector<Vec2> upper_xz, lower_xz;
    double s = best_start + closing;
    int z = -126;
    for (int i = 0; i < SECTIONS; ++i) {
        if (i > 0) {
            const ZStep& st = steps[size_t(i - 1)];
            z += st.dz;
            if (!st.wrap) s += 2 * st.dz * per_texel;
        }
        const Vec2 at = loop.at(s);
        const Vec2 d = loop.tangent(s);
        lower_xz.push_back(at);
        upper_xz.push_back(at + outward(d) * LEAN);
        band.texture_z.push_back(z);
    }
    if (z != 113) throw std::logic_error("rock band: the texture z does not end at 113");

    // Stretch to the band's bounds (the upper edge gives them).
    double x0 = 1e30, x1 = -1e30, z0 = 1e30, z1 = -1e30;
    for (const auto* edge : {&upper_xz, &lower_xz})
        for (Vec2 p : *edge) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            z0 = std::min(z0, p.y), z1 = std::max(z1, p.y);
        }
    auto fit = [&](Vec2 p) {
        return Vec2{std::round(X_LOW + (p.x - x0) * (X_HIGH - X_LOW) / (x1 - x0)),
                    std::round(Z_LOW + (p.y - z0) * (Z_HIGH - Z_LOW) / (z1 - z0))};
    };
    for (int i = 0; i < SECTIONS; ++i) {
        const Vec2 u = fit(upper_xz[size_t(i)]), l = fit(lower_xz[size_t(i)]);
        band.mesh.vertices.push_back({u.x, UPPER_Y, u.y});
        band.mesh.vertices.push_back({l.x, LOWER_Y, l.y});
    }
    // Quad i joins section i to section i + 1 (the last one to section 0).
    for (int i = 0; i < SECTIONS; ++i) {
        const int a = 2 * i, b = 2 * i + 1, c = 2 * ((i + 1) % SECTIONS), d = c + 1;
        band.mesh.faces.push_back({a, c, b});
        band.mesh.faces.push_back({b, c, d});
    }
    // The faces are seen from inside the loop: their outward normal, in the
    // engine's sense, points towards the loop's middle.
    Vec3 centre{};
    for (const Vec3& v : band.mesh.vertices) centre += v * (1.0 / double(band.mesh.vertices.size()));
    double facing = 0;
    for (size_t f = 0; f < band.mesh.faces.size(); ++f)
        facing += dot(face_normal(band.mesh, f), centre - band.mesh.vertices[size_t(band.mesh.faces[f][0])]);
    if (facing < 0)
        for (auto& f : band.mesh.faces) std::swap(f[1], f[2]);
    return band;
}

// Object3D bytes with tags 1..240.
std::vector<uint8_t> with_tags(std::vector<uint8_t> bytes, int faces) {
    for (int f = 0; f < faces; ++f) {
        const size_t at = size_t(OBJ_HEADER_BYTES + OBJ_RECORD_BYTES * f + 6);
        bytes[at] = uint8_t((f + 1) & 0xFF);
        bytes[at + 1] = uint8_t((f + 1) >> 8);
    }
    return bytes;
}

}  // namespace

const RockBand& rock_band() {
    static const RockBand band = build_band();
    return band;
}

std::vector<uint8_t> make_rock_band_object() {
    const RockBand& b = rock_band();
    return with_tags(encode_object3d(b.mesh, false), int(b.mesh.faces.size()));
}

std::vector<uint8_t> make_rock_band_map_object() {
    const RockBand& b = rock_band();
    Mesh map = b.mesh;
    for (int i = 0; i < SECTIONS; ++i) {
        map.vertices[size_t(2 * i)] = {double(UPPER_U), UPPER_Y, double(b.texture_z[size_t(i)])};
        map.vertices[size_t(2 * i + 1)] = {double(LOWER_U), LOWER_Y, double(b.texture_z[size_t(i)])};
    }
    return encode_object3d(map, false);
}

// ---- the rock texture ------------------------------------------------------------

namespace {

constexpr int PAGE = 256;

// One sandstone layer across u: where it starts, its colour and how much
// harder than its neighbours it is (hard layers stand out, lit on top).
struct Stratum {
    double top;
    Rgb colour;
    double hardness;
};

std::vector<Stratum> strata() {
    const Rgb kinds[] = {{0.62, 0.26, 0.12}, {0.78, 0.42, 0.18}, {0.86, 0.62, 0.34}, {0.95, 0.84, 0.62},
                         {0.52, 0.20, 0.11}, {0.60, 0.50, 0.50}, {0.72, 0.34, 0.16}, {0.40, 0.17, 0.10}};
    Pcg32 rng(5201);
    std::vector<Stratum> s;
    double u = 0;
    while (u < PAGE) {
        s.push_back({u, kinds[rng.below(8)], rng.range(-0.4, 1.0)});
        u += rng.range(3.5, 13.0);
    }
    // The layer that runs past u = 256 goes on as the first one, so the
    // page tiles across the layers too.
    s.back().colour = s.front().colour;
    s.back().hardness = s.front().hardness;
    return s;
}

const Stratum& stratum_at(const std::vector<Stratum>& s, double u) {
    u = std::fmod(u, PAGE);
    if (u < 0) u += PAGE;
    size_t i = 0;
    while (i + 1 < s.size() && s[i + 1].top <= u) ++i;
    return s[i];
}

// Noise coordinates: a cell is 32 texels across (u, 47 units of height) and
// 32/3 along (v, about as many units): the page is stretched three times
// more along the band than across it.
Vec2 rock_q(double u, double v) { return {u / 32.0, v * 3.0 / 32.0}; }
constexpr int Q_PERIOD_U = 8, Q_PERIOD_V = 24;

// The vertical joints: about twelve along the page, each a wavering line
// that runs through some layers and stops in others. Gives the distance in
// texels (along v) from (u, v) to the nearest joint that is open there.
double joint_distance(const std::vector<Stratum>& layers, double u, double v) {
    constexpr int JOINTS = 12;
    constexpr double SPACING = double(PAGE) / JOINTS;
    const double wv = v + 2.5 * fbm({u / 24.0, v / 64.0}, 621, 2, 0.5, 0, 4);
    const int cell = int(std::floor(wv / SPACING));
    double best = 1e9;
    for (int c = cell - 1; c <= cell + 1; ++c) {
        const int wrapped = ((c % JOINTS) + JOINTS) % JOINTS;
        const uint32_t h = hash3(wrapped, 0, 0, 622);
        const double at = c * SPACING + SPACING * (0.2 + 0.6 * hash_unit(h));
        // Open in a layer unless the layer's hash says it stops there.
        const int layer = int(&stratum_at(layers, u) - layers.data());
        if (hash_unit(hash3(wrapped, layer, 1, 623)) < 0.3) continue;
        best = std::min(best, std::abs(wv - at));
    }
    return best;
}

}  // namespace

std::vector<uint8_t> make_rock_texture() {
    const std::vector<Stratum> layers = strata();
    std::vector<Rgb> srgb(size_t(PAGE) * PAGE);
    // The layers' boundaries waver slowly along the band.
    auto layer_u = [](double u, double v) { return u + 3.0 * fbm({u / 64.0, v * 3.0 / 64.0}, 611, 2, 0.5, 4, 12); };
    // Relief: the layers' hardness plus fBm; lit from above (from smaller
    // u) by its slope across.
    auto relief = [&](double u, double v) {
        const Stratum& st = stratum_at(layers, layer_u(u, v));
        return 2.2 * st.hardness + 1.2 * fbm(rock_q(u, v) * 2.0, 612, 4, 0.55, 2 * Q_PERIOD_U, 2 * Q_PERIOD_V);
    };
    for (int v = 0; v < PAGE; ++v)
        for (int u = 0; u < PAGE; ++u) {
            const Vec2 q = rock_q(u, v);
            const double lu = layer_u(u, v);
            const Stratum& st = stratum_at(layers, lu);
            Rgb c = st.colour;
            // Grain and a little colour drift along the layer.
            c = c * (0.9 + 0.2 * (0.5 + 0.5 * fbm(q * 4.0, 613, 3, 0.5, 4 * Q_PERIOD_U, 4 * Q_PERIOD_V)));
            c = mix(c, Rgb{0.55, 0.40, 0.42}, 0.25 * clamp01(fbm(q * 0.5, 614, 2, 0.5, Q_PERIOD_U / 2, Q_PERIOD_V / 2)));
            const double slope = relief(u - 1, v) - relief(u + 1, v);
            double light = 0.84 + 0.2 * std::clamp(slope, -1.5, 1.5);
            // A thin dark line under the harder layers, where the softer one
            // below has weathered back.
            const Stratum& below = stratum_at(layers, lu + 1.0);
            if (&below != &st && st.hardness > below.hardness + 0.5) light *= 0.55;
            // The joints: dark, with a lit edge on one side.
            const double joint = joint_distance(layers, u, v);
            light *= joint < 0.7 ? 0.3 : joint < 1.4 ? 1.12 : 1.0;
            // Desert varnish: dark streaks running down from the top.
            const double streak = clamp01(fbm({v * 3.0 / 16.0, u / 96.0}, 616, 3, 0.5, 48, 0) * 1.6 - 0.2);
            c = mix(c, Rgb{0.22, 0.12, 0.09}, 0.4 * streak * smoothstep(80, 150, u));
            srgb[size_t(v) * PAGE + size_t(u)] = c * light;
        }
    const InverseMap map(ROCK_BAND_PALETTE, ROCK_TEXTURE_FIRST, ROCK_TEXTURE_LAST);
    return dither_ordered(srgb, PAGE, PAGE, map, 0.05);
}

// ---- the sky map -------------------------------------------------------------------

std::vector<uint8_t> make_sky_map() {
    constexpr int HORIZON_ROW = 128;
    std::vector<Rgb> srgb(size_t(PAGE) * PAGE);
    std::vector<uint8_t> stars(size_t(PAGE) * PAGE, 0);
    for (int r = 0; r < PAGE; ++r)
        for (int u = 0; u < PAGE; ++u) {
            // The nebula: warped fBm clouds, tiling every 256 texels, with
            // bright filaments where a ridged noise peaks and dark lanes
            // where another crosses zero.
            const Vec2 p{u / 32.0, r / 32.0};
            const double cloud = clamp01(0.45 + 0.8 * warped_fbm(p, 7301, 5, 1.8, 8));
            const double ridge = 1 - std::abs(fbm(p * 1.3 + Vec2{1.7, 4.2}, 7304, 5, 0.55, 0));
            const double lane = smoothstep(0.02, 0.2, std::abs(fbm(p * 1.5 + Vec2{3.1, 0.7}, 7302, 4, 0.5, 12)));
            const double glow = clamp01((std::pow(cloud, 1.8) * 0.8 + 0.45 * std::pow(ridge, 6) * cloud) * (0.3 + 0.7 * lane));
            Rgb c = mix(Rgb{0.0, 0.0, 0.015}, Rgb{0.06, 0.12, 0.42}, smoothstep(0.04, 0.32, glow));
            c = mix(c, Rgb{0.40, 0.16, 0.60}, smoothstep(0.25, 0.55, glow));
            c = mix(c, Rgb{0.86, 0.34, 0.50}, smoothstep(0.48, 0.78, glow));
            c = mix(c, Rgb{1.0, 0.80, 0.50}, smoothstep(0.74, 1.0, glow));
            // A band of light along the horizon (rows just above 128 are the
            // lowest sky on the screen).
            const int above = (r - HORIZON_ROW + PAGE) % PAGE;
            const double haze = std::exp(-above / 12.0) * (0.75 + 0.25 * std::sin(u * 2 * PI / 128));
            c = mix(c, Rgb{0.90, 0.52, 0.38}, 0.55 * haze);
            srgb[size_t(r) * PAGE + size_t(u)] = c;
            // Stars: one a 4x4 cell at a hashed place, brightness about u^7,
            // more of them bright inside the nebula.
            const int cu = u / 4, cr = r / 4;
            const uint32_t h = hash3(cu, cr, 0, 7303);
            const int su = cu * 4 + int(hash_unit(h) * 4), sr = cr * 4 + int(hash_unit(hash_u32(h)) * 4);
            const double bright = std::pow(hash_unit(hash_u32(h ^ 0x55u)), 7 - 4 * cloud);
            const int level = int(bright * 16);  // 0..15; the faint ones stay in the nebula
            if (u == su && r == sr && level >= 2) stars[size_t(r) * PAGE + size_t(u)] = uint8_t(level);
        }
    std::array<bool, 256> nebula{};
    for (int i = 0; i <= ROCK_NEBULA_LAST; ++i) nebula[size_t(i)] = true;
    const InverseMap map(ROCK_BAND_PALETTE, nebula);
    std::vector<uint8_t> out = dither_ordered(srgb, PAGE, PAGE, map, 0.04);
    for (size_t i = 0; i < out.size(); ++i)
        if (stars[i]) out[i] = uint8_t(std::min<int>(ROCK_STAR_FIRST + stars[i] - 2, ROCK_STAR_LAST));
    // Rows 0..127 stay nebula here; the part covers them with the ground.
    return out;
}

}  // namespace sg::content
