#include "lens_frames.h"

#include <algorithm>
#include <cmath>

#include "color.h"
#include "noise.h"
#include "parallel.h"
#include "parts/lens_trail.h"
#include "quantize.h"
#include "raymarch.h"
#include "rng.h"
#include "shapes2d.h"
#include "video/palette.h"

namespace sg::content {

namespace {

// World units: the wall is the plane z = 0 (y up, x right), the camera looks
// down -z from z = CAMERA_Z. A 320x200 pixel is 1.2 times taller than wide.
constexpr double CAMERA_Z = 12;
constexpr double HALF_WIDTH_AT_WALL = 7.0;
constexpr int SS = 2;  // samples per pixel and axis

enum Material : uint8_t { PAINT, GILT, STONE, MIXED };

struct WallPoint {
    Rgb albedo;  // linear
    Vec3 normal;
    Material material;
    double shine;  // specular weight (gilding)
};

const Vec3 LIGHT_POS{-7, 7.5, 10};
const Rgb KEY{1.05, 0.80, 0.48};
const Rgb FILL{0.03, 0.05, 0.16};

// Stone courses 1.1 high, blocks about 2.3 long, each course shifted; the
// paint is worn back to the sandstone in patches and along the joints.
WallPoint wall_point(double x, double y) {
    WallPoint w;
    const double course_h = 1.1;
    int cy = static_cast<int>(std::floor(y / course_h));
    double shift = hash_unit(hash3(cy, 0, 3, 77u)) * 2.3;
    double bx_f = (x + shift) / 2.3;
    int bx = static_cast<int>(std::floor(bx_f));
    double u = (bx_f - bx) * 2.3, v = y - cy * course_h;
    double edge = std::min({u, 2.3 - u, v, course_h - v});
    uint32_t block = hash3(bx, cy, 5, 91u);
    double grain = fbm({x * 3.1, y * 3.1}, 17u, 4);
    // Base colours in linear light; variations scale them (about the square
    // of a gamma-space scale).
    const Rgb sandstone_base{0.342, 0.196, 0.084}, mortar{0.074, 0.043, 0.022};
    const Rgb gilt_base{0.787, 0.393, 0.040}, paint_base{0.010, 0.030, 0.262};
    double vary = 0.86 + 0.16 * grain + 0.08 * hash_unit(block);
    Rgb sandstone = sandstone_base * (vary * vary);
    // Chamfered joints: the normal tilts into the groove near an edge.
    Vec3 n{0, 0, 1};
    double bevel = 1 - smoothstep(0.02, 0.10, edge);
    if (bevel > 0) {
        double gx = (u < 2.3 - u ? -1 : 1) * (std::min(u, 2.3 - u) <= std::min(v, course_h - v) ? 1 : 0);
        double gy = (v < course_h - v ? -1 : 1) * (std::min(v, course_h - v) < std::min(u, 2.3 - u) ? 1 : 0);
        n = normalize(Vec3{gx * bevel * 0.8, -gy * bevel * 0.8, 1});
    }
    n = normalize(n + Vec3{0.08 * fbm({x * 6, y * 6}, 29u, 3), 0.08 * fbm({x * 6 + 9, y * 6}, 31u, 3), 0});
    if (edge < 0.035) {
        w = {mortar, n, STONE, 0};
        return w;
    }
    double wear = 0.55 * fbm({x * 0.7, y * 0.9}, 41u, 5) + 0.35 * fbm({x * 4, y * 4}, 43u, 3) +
                  0.5 * (1 - smoothstep(0.03, 0.22, edge));
    // Gilded five-pointed stars on a staggered grid, as on a tomb ceiling.
    const double sp = 1.7;
    int ry = static_cast<int>(std::floor(y / sp));
    double ox = (ry & 1) ? sp / 2 : 0;
    int rx = static_cast<int>(std::floor((x + ox) / sp));
    Vec2 centre{rx * sp + sp / 2 - ox, ry * sp + sp / 2};
    double spin = (hash_unit(hash3(rx, ry, 9, 13u)) - 0.5) * 0.3;
    double star = sd2_polygon({x, -y}, star_points({centre.x, -centre.y}, 5, 0.27, 0.11, -PI / 2 + spin));
    if (star < 0 && wear < 0.55) {
        double g = 0.9 + 0.15 * grain;
        return {gilt_base * (g * g), n, GILT, 0.9};
    }
    if (wear < 0.30) {
        double g = 0.85 + 0.2 * grain;
        return {paint_base * (g * g), n, PAINT, 0.05};
    }
    return {sandstone, n, STONE, 0.02};
}

// The lens: a biconvex disc (two spheres), with a gilded bezel round its rim.
struct Lens {
    Vec3 centre;
    double turn, tilt;  // radians
    static constexpr double RIM = 2.5, HALF_THICK = 0.62, BEZEL_TUBE = 0.17;
    double sphere_r = 0, sphere_off = 0;

    Vec3 ex, ey, ez;  // the world-to-lens rotation, as rows

    Lens(Vec3 c, double turn_, double tilt_) : centre(c), turn(turn_), tilt(tilt_) {
        // sphere_r^2 = RIM^2 + (sphere_r - HALF_THICK)^2
        sphere_r = (RIM * RIM + HALF_THICK * HALF_THICK) / (2 * HALF_THICK);
        sphere_off = sphere_r - HALF_THICK;
        auto rot = [&](Vec3 v) { return rotate_x(rotate_y(v, -turn), -tilt); };
        Vec3 cx = rot({1, 0, 0}), cy = rot({0, 1, 0}), cz = rot({0, 0, 1});
        ex = {cx.x, cy.x, cz.x};
        ey = {cx.y, cy.y, cz.y};
        ez = {cx.z, cy.z, cz.z};
    }
    Vec3 local(Vec3 p) const {
        Vec3 q = p - centre;
        return {dot(ex, q), dot(ey, q), dot(ez, q)};
    }
    double glass(Vec3 p) const {
        Vec3 q = local(p);
        return std::max(sd_sphere(q - Vec3{0, 0, sphere_off}, sphere_r), sd_sphere(q + Vec3{0, 0, sphere_off}, sphere_r));
    }
    double bezel(Vec3 p) const {
        Vec3 q = local(p);
        Vec3 t{q.x, q.z, q.y};  // the torus lies in the lens plane
        return sd_torus(t, RIM, BEZEL_TUBE);
    }
    double bound() const { return RIM + BEZEL_TUBE + 0.05; }
};

double shadow_at(const Lens& lens, Vec3 p) {
    Vec3 l = normalize(LIGHT_POS - p);
    // Skip rays that pass outside the lens's bounding sphere.
    Vec3 oc = lens.centre - p;
    double along = dot(oc, l);
    double miss = dot(oc, oc) - along * along;
    double b = lens.bound() + 0.6;
    if (along < 0 || miss > b * b) return 1;
    // One march for both bodies: the metal casts a dark penumbra, the glass,
    // which passes most of the light and bends the rest away, a pale one.
    double metal = 1, glass = 1;
    double t = std::max(0.05, along - b), tmax = along + b;
    for (int i = 0; i < 64 && t < tmax; ++i) {
        Vec3 q = p + l * t;
        double hm = lens.bezel(q), hg = lens.glass(q);
        metal = std::min(metal, 10 * hm / t);
        glass = std::min(glass, 6 * hg / t);
        if (metal <= 0) return 0;
        t += std::clamp(std::min(hm, std::fabs(hg)), 0.02, 0.4);
    }
    metal = clamp01(metal);
    glass = clamp01(glass);
    return metal * (0.55 + 0.45 * glass);
}

Rgb shade_wall(const WallPoint& w, Vec3 p, Vec3 view_dir, double shadow) {
    Vec3 to_light = LIGHT_POS - p;
    double dist = length(to_light);
    Vec3 l = to_light / dist;
    double lambert = std::max(0.0, dot(w.normal, l));
    // A warm pool of light falling off towards the edges of the wall.
    double pool = std::exp(-dot(Vec2{p.x + 0.5, p.y - 0.4}, Vec2{p.x + 0.5, p.y - 0.4}) / 20.0);
    Rgb direct = KEY * (lambert * (0.12 + pool) * shadow * 1.45);
    Rgb c = w.albedo * (direct + FILL);
    if (w.shine > 0) {
        Vec3 h = normalize(l - view_dir);
        double spec = std::pow(std::max(0.0, dot(w.normal, h)), 24) * w.shine * pool * shadow;
        c = c + KEY * (spec * 1.4) * w.albedo * 1.6;
    }
    return c;
}

// What a ray sees when it does not hit the lens: the wall, or, looking back
// into the room, darkness with the glow of the lamp.
Rgb environment(const Lens* lens, Vec3 o, Vec3 d) {
    if (d.z < -1e-6) {
        double t = -o.z / d.z;
        Vec3 p = o + d * t;
        WallPoint w = wall_point(p.x, p.y);
        return shade_wall(w, p, d, lens ? shadow_at(*lens, p) : 1.0);
    }
    Vec3 l = normalize(LIGHT_POS - o);
    double c = std::max(0.0, dot(d, l));
    double glint = std::pow(c, 90) * 9 + std::pow(c, 8) * 0.35;
    return Rgb{0.015, 0.022, 0.06} + Rgb{0.10, 0.07, 0.035} * std::max(0.0, d.y) + KEY * glint;
}

Rgb shade_bezel(const Lens& lens, Vec3 p, Vec3 d) {
    Vec3 n = sdf_normal([&](Vec3 q) { return lens.bezel(q); }, p);
    Vec3 r = reflect(d, n);
    Rgb env = environment(nullptr, p + n * 0.01, r);
    Rgb gold = srgb_to_linear(Rgb{0.95, 0.70, 0.28});
    double fres = fresnel_schlick(std::max(0.0, -dot(d, n)), 0.6);
    Vec3 l = normalize(LIGHT_POS - p);
    double lambert = std::max(0.0, dot(n, l));
    return gold * (env * fres * 1.4 + KEY * (lambert * 0.45) + FILL * 0.6);
}

struct Sample {
    Rgb linear;
    Material material;
};

// `pixel_shadow` carries the lens's shadow on the wall from one sample of a
// pixel to the next (it is soft, so one value per pixel is enough); negative
// until the first wall sample of the pixel computes it.
Sample trace(const Lens& lens, Vec3 o, Vec3 d, const std::vector<WallPoint>* cache_row, int cache_x,
             double& pixel_shadow) {
    // Bounding sphere of lens and bezel.
    Vec3 oc = lens.centre - o;
    double along = dot(oc, d);
    double miss = dot(oc, oc) - along * along;
    double b = lens.bound();
    if (miss < b * b) {
        auto scene = [&](Vec3 q) { return std::min(lens.glass(q), lens.bezel(q)); };
        MarchSettings ms;
        ms.max_distance = along + b + 1;
        double t = march(scene, o, d, ms, std::max(0.0, along - b - 0.1));
        if (t > 0) {
            Vec3 p = o + d * t;
            if (lens.bezel(p) < lens.glass(p)) return {shade_bezel(lens, p, d), MIXED};
            GlassSettings g;
            g.absorption = Rgb{0.10, 0.05, 0.035};  // a faint warm tint through the thick middle
            auto env = [&](Vec3 eo, Vec3 ed) {
                // Rays leaving the glass may still meet the bezel.
                double tb = march([&](Vec3 q) { return lens.bezel(q); }, eo, ed, MarchSettings{48, 8, 1e-4, 0.9});
                if (tb > 0) return shade_bezel(lens, eo + ed * tb, ed);
                return environment(&lens, eo, ed);
            };
            return {trace_glass([&](Vec3 q) { return lens.glass(q); }, o, d, t, env, g), MIXED};
        }
    }
    double t = -o.z / d.z;
    Vec3 p = o + d * t;
    const WallPoint& w = (*cache_row)[static_cast<size_t>(cache_x)];
    if (pixel_shadow < 0) pixel_shadow = shadow_at(lens, p);
    return {shade_wall(w, p, d, pixel_shadow), w.material};
}

Rgb tone_map(Rgb c) {
    auto f = [](double v) { return v / (1 + 0.35 * v); };
    return linear_to_srgb(Rgb{clamp01(f(c.x) * 1.2), clamp01(f(c.y) * 1.2), clamp01(f(c.z) * 1.2)});
}

Vec3 ray_dir(double px, double py) {
    double s = HALF_WIDTH_AT_WALL / CAMERA_Z / (FRAME_WIDTH / 2.0);
    return normalize(Vec3{(px - FRAME_WIDTH / 2.0) * s, -(py - FRAME_HEIGHT / 2.0) * 1.2 * s, -1});
}

Lens lens_for_frame(int k) {
    double s = 0.5 - 0.5 * std::cos(PI * k / (LENS_FRAME_COUNT - 1));  // eases in and out
    double turn = mix(-1.05, 1.05, s);
    Vec3 centre{mix(-0.9, 0.9, s), 0.35 + 0.25 * std::sin(PI * s), 3.2};
    return Lens(centre, turn, 0.32 - 0.2 * s);
}

}  // namespace

std::vector<uint8_t> make_lens_frames(int first, int count) {
    const int W = FRAME_WIDTH, H = FRAME_HEIGHT;
    // The wall does not move: its material at every sample is found once.
    std::vector<std::vector<WallPoint>> cache(static_cast<size_t>(H * SS));
    parallel_for(H * SS, [&](int sy) {
        std::vector<WallPoint>& row = cache[static_cast<size_t>(sy)];
        row.resize(static_cast<size_t>(W * SS));
        for (int sx = 0; sx < W * SS; ++sx) {
            Vec3 d = ray_dir((sx + 0.5) / SS, (sy + 0.5) / SS);
            Vec3 o{0, 0, CAMERA_Z};
            Vec3 p = o + d * (-o.z / d.z);
            row[static_cast<size_t>(sx)] = wall_point(p.x, p.y);
        }
    });

    std::array<bool, 256> paint{}, gilt{}, stone{};
    for (int i = 0; i < 128; ++i) paint[static_cast<size_t>(i)] = true;
    for (int i = 128; i < 192; ++i) gilt[static_cast<size_t>(i)] = true;
    for (int i = 192; i < 256; ++i) stone[static_cast<size_t>(i)] = true;
    InverseMap paint_map(LENS_PALETTE, paint), gilt_map(LENS_PALETTE, gilt), stone_map(LENS_PALETTE, stone);
    InverseMap any_map(LENS_PALETTE, 0, 255);
    const InverseMap* maps[4] = {&paint_map, &gilt_map, &stone_map, &any_map};

    std::vector<uint8_t> out(static_cast<size_t>(FRAME_BYTES) * count);
    parallel_for(count * H, [&](int job) {
        int k = job / H, y = job % H;
        Lens lens = lens_for_frame(first + k);
        for (int x = 0; x < W; ++x) {
            Rgb sum{};
            int kinds = 0;
            Material m = MIXED;
            double pixel_shadow = -1;
            for (int j = 0; j < SS; ++j)
                for (int i = 0; i < SS; ++i) {
                    int sx = x * SS + i, sy = y * SS + j;
                    Vec3 d = ray_dir((sx + 0.5) / SS, (sy + 0.5) / SS);
                    Sample s = trace(lens, {0, 0, CAMERA_Z}, d, &cache[static_cast<size_t>(sy)], sx, pixel_shadow);
                    sum += s.linear;
                    if (kinds == 0) m = s.material;
                    else if (m != s.material) m = MIXED;
                    ++kinds;
                }
            Rgb c = tone_map(sum * (1.0 / (SS * SS)));
            // Positional dither at about two thirds of a ramp step, the same
            // threshold at a pixel in every frame, so still areas hold still.
            double t = (bayer16(x, y) - 0.5) * 0.022;
            out[static_cast<size_t>(k) * FRAME_BYTES + static_cast<size_t>(y) * W + x] =
                maps[m]->lookup({c.x + t, c.y + t, c.z + t});
        }
    });
    return out;
}

std::vector<uint8_t> make_lens_entry(int j) {
    return make_lens_frames(LENS_FRAMES_PER_ENTRY * j, LENS_FRAMES_PER_ENTRY);
}

}  // namespace sg::content
