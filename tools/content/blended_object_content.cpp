#include "blended_object_content.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "color.h"
#include "mixtable.h"
#include "noise.h"
#include "parallel.h"
#include "parts/blended_object.h"
#include "quantize.h"
#include "rng.h"
#include "shapes2d.h"
#include "vec.h"

namespace sg::content {

namespace {

constexpr int PAGE = 256;
constexpr int PICTURE_W = 320, PICTURE_H = 200;
constexpr double PIXEL_ASPECT = 1.2;  // a 320x200 pixel's height over its width

Rgb scene_ramp(int first, int last, double t) { return palette_ramp_srgb(BLENDED_SCENE_PALETTE, first, last, t); }
Rgb ivory(double t) { return scene_ramp(1, 15, t); }
Rgb lapis(double t) { return scene_ramp(16, 63, t); }
Rgb gold(double t) { return scene_ramp(64, 127, t); }

// An 8-bit sRGB colour.
Rgb rgb8(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// ---- the emblem -----------------------------------------------------------------

constexpr double BAR_HALF_WIDTH = 118, BAR_CHAMFER = 7;
// x and z map to texels x + 127 and z + 127: kept within -127..128 so that
// no face's coordinates wrap across the page.
constexpr double BAR_OUTER = 127, BAR_INNER = 104;
constexpr double GLASS_HALF_HEIGHT = 97, GLASS_TOP_PEAK = 99;
constexpr int GLASS_SIDE_POINTS = 23;

std::vector<Vec2> bar(double z0, double z1) {
    const double x = BAR_HALF_WIDTH, c = BAR_CHAMFER;
    return {{-x + c, z0}, {x - c, z0}, {x, z0 + c}, {x, z1 - c}, {x - c, z1}, {-x + c, z1}, {-x, z1 - c}, {-x, z0 + c}};
}

// The glass's half width at height z: a narrow neck, bulbs widest two
// thirds of the way out, drawn in again to the rims.
double glass_half_width(double z) {
    const double t = std::abs(z) / GLASS_HALF_HEIGHT;
    if (t < 0.66) return 9 + 75 * std::pow(std::sin(PI / 2 * t / 0.66), 1.2);
    const double s = (t - 0.66) / 0.34;
    return 84 - 22 * s * s;
}

}  // namespace

EmblemOutlines emblem_outlines() {
    EmblemOutlines o;
    o.top_bar = bar(-BAR_OUTER, -BAR_INNER);
    o.bottom_bar = bar(BAR_INNER, BAR_OUTER);
    // The glass: a point on its domed top, then its right side from top to
    // bottom and its left side back up.
    o.glass.push_back({0, -GLASS_TOP_PEAK});
    for (int k = 0; k < GLASS_SIDE_POINTS; ++k) {
        const double z = -GLASS_HALF_HEIGHT + 2 * GLASS_HALF_HEIGHT * k / (GLASS_SIDE_POINTS - 1);
        o.glass.push_back({glass_half_width(z), z});
    }
    for (int k = GLASS_SIDE_POINTS - 1; k >= 0; --k) {
        const double z = -GLASS_HALF_HEIGHT + 2 * GLASS_HALF_HEIGHT * k / (GLASS_SIDE_POINTS - 1);
        o.glass.push_back({-glass_half_width(z), z});
    }
    return o;
}

Mesh emblem_mesh() {
    const EmblemOutlines o = emblem_outlines();
    Mesh m;
    for (const std::vector<Vec2>* outline : {&o.top_bar, &o.glass, &o.bottom_bar}) {
        // The prism runs along z; turned so that the outline lies in x and z
        // (where the planar texture is read) and the thickness is y.
        Mesh piece = extrude(*outline, EMBLEM_Y_TOP, EMBLEM_Y_BOTTOM);
        for (Vec3& v : piece.vertices) v = {v.x, v.z, v.y};
        orient_outward(piece);
        append(m, piece);
    }
    return m;
}

std::vector<uint8_t> make_emblem_object() { return encode_object3d(emblem_mesh(), true); }

namespace {

// ---- the planar texture ---------------------------------------------------------

// The emblem's face at (x, z) (texel (x + 127, z + 127)).
Rgb emblem_face(const EmblemOutlines& o, Vec2 p) {
    const double d_glass = sd2_polygon(p, o.glass);
    const double d_bar = std::min(sd2_polygon(p, o.top_bar), sd2_polygon(p, o.bottom_bar));
    // Lit from the upper left: a bevel brightens the edges facing the light.
    const double light = 0.5 + 0.5 * std::clamp(-(p.x + p.y) / 180.0, -1.0, 1.0);
    if (d_bar < 1.5) {
        const double inside = -d_bar;
        Rgb c = gold(0.45 + 0.2 * light + 0.25 * smoothstep(4, 0, inside));
        // A lapis cartouche along the bar with a gold zigzag in it.
        const double bar_mid = p.y < 0 ? -(BAR_OUTER + BAR_INNER) / 2 : (BAR_OUTER + BAR_INNER) / 2;
        const double box = sd2_box(p, Vec2{0, bar_mid}, Vec2{BAR_HALF_WIDTH - 16, 5.5}, 2);
        if (box < 0.8) {
            Rgb inlay = lapis(0.35 + 0.2 * light);
            const double zig = std::abs(std::fmod(std::abs(p.x) + 100, 12.0) - 6) - 3;  // -3..3
            if (std::abs((p.y - bar_mid) - zig * 0.9) < 1.1) inlay = gold(0.8);
            c = mix(inlay, c, smoothstep(-0.8, 0.8, box));
            c = mix(c, gold(0.25), std::exp(-box * box * 2) * 0.6);  // the cut edge
        }
        return c;
    }
    if (d_glass < 1.5) {
        const double inside = -d_glass;
        // The gilded rim, then the glass.
        if (inside < 6) return gold(0.55 + 0.35 * light * smoothstep(6, 1, inside) + 0.1 * smoothstep(2, 0, inside));
        Rgb c = lapis(0.12 + 0.3 * smoothstep(-97, 60, p.y) * (1 - std::abs(p.y) / 140));
        // Stars in the upper bulb.
        if (p.y < -12) {
            const int cx = int(std::floor((p.x + 200) / 9)), cy = int(std::floor((p.y + 200) / 9));
            const uint32_t h = hash3(cx, cy, 0, 0x0E3B);
            const Vec2 star{cx * 9.0 - 200 + 2 + 5 * hash_unit(hash_u32(h ^ 1)), cy * 9.0 - 200 + 2 + 5 * hash_unit(hash_u32(h ^ 2))};
            const double r = length(p - star);
            if (hash_unit(h) < 0.45) c = mix(c, gold(0.9), smoothstep(1.6, 0.3, r));
        }
        // The sand: a mound in the lower bulb with ripples, and the thin
        // stream falling from the neck to its top.
        const double mound_top = GLASS_HALF_HEIGHT - 42 * (1 - std::pow(std::min(std::abs(p.x) / 78, 1.0), 1.6));
        if (p.y > mound_top) {
            const double ripple = 0.5 + 0.5 * std::sin((p.y - mound_top) * 1.1 + std::abs(p.x) * 0.12);
            c = gold(0.35 + 0.25 * ripple + 0.2 * light);
        }
        if (p.y > -6 && p.y < mound_top + 1 && std::abs(p.x) < 1.6) c = gold(0.75);
        // A sand cap left in the upper bulb's neck.
        const double cap = -8 - 16 * (1 - std::min(std::abs(p.x) / 30, 1.0));
        if (p.y < -4 && p.y > cap && std::abs(p.x) < 30) c = gold(0.45 + 0.3 * light);
        return c;
    }
    // Outside the outlines: only the side walls read these, along the edges.
    return gold(0.4 + 0.2 * light);
}

// ---- the environment map ----------------------------------------------------------

// What the emblem mirrors, by the direction of its normal on the screen:
// x and y 0..255 with 128 facing the eye.
Rgb environment(double x, double y) {
    Rgb c;
    constexpr double HORIZON = 172;
    if (y < HORIZON) {
        // A warm dusky sky, umber below to sand overhead, so that the gold
        // keeps its colour and depth where it faces the eye.
        const double up = (HORIZON - y) / HORIZON;  // 0 at the horizon, 1 straight up
        c = mix(ivory(0.22), ivory(0.55), up);
        c = mix(c, lapis(0.55), std::pow(up, 3) * 0.3);
    } else {
        // A dark floor with faint tiles receding, where the gold goes deep.
        const double down = (y - HORIZON) / (256 - HORIZON);
        c = mix(lapis(0.18), lapis(0.0), std::sqrt(down));
        const double tiles = 0.5 + 0.5 * std::cos((x - 128) / (down + 0.08) * 0.18);
        c = mix(c, ivory(0.1), tiles * 0.35 * (1 - down));
    }
    // The bright horizon, and a sun up to the left.
    c = mix(c, ivory(0.95), std::exp(-std::pow((y - HORIZON) / 6, 2)) * 0.9);
    const Vec2 sun = Vec2{x - 84, y - 64};
    c = mix(c, ivory(1.0), std::exp(-dot(sun, sun) / (2 * 14.0 * 14.0)));
    const Vec2 glow = Vec2{x - 186, y - 96};
    c = mix(c, ivory(0.85), std::exp(-dot(glow, glow) / (2 * 18.0 * 18.0)) * 0.7);
    return c;
}

std::vector<uint8_t> map_page(const std::vector<Rgb>& srgb, int first, int last, double amplitude) {
    std::array<bool, 256> allowed{};
    for (int i = first; i <= last; ++i) allowed[size_t(i)] = true;
    const InverseMap map(BLENDED_SCENE_PALETTE, allowed);
    return dither_ordered(srgb, PAGE, PAGE, map, amplitude);
}

// ---- the painting -------------------------------------------------------------

constexpr double HORIZON = 150;  // in aspect-corrected units (rows x 1.2)
constexpr double SUN_X = 184, SUN_Y = 124, SUN_R = 24;

// A palm: a ringed trunk bending from its foot to its crown, and fronds
// arching out and down, each a tapering blade.
double palm_distance(Vec2 p, Vec2 foot, Vec2 crown, double size, uint32_t seed) {
    double d = 1e9;
    constexpr int STEPS = 12;
    Vec2 prev = foot;
    for (int i = 1; i <= STEPS; ++i) {
        const double t = double(i) / STEPS;
        const Vec2 q = foot + (crown - foot) * t + Vec2{std::sin(t * PI) * size * 0.18, 0};
        d = std::min(d, sd2_segment(p, prev, q, size * (0.07 - 0.03 * t)));
        prev = q;
    }
    constexpr int FRONDS = 11;
    for (int f = 0; f < FRONDS; ++f) {
        const double spread = (f - (FRONDS - 1) / 2.0) / ((FRONDS - 1) / 2.0);  // -1..1
        const double a = -PI / 2 + spread * 1.9 + 0.12 * (hash_unit(hash3(f, 0, 0, seed)) - 0.5);
        const double reach = size * (0.8 + 0.25 * hash_unit(hash3(f, 1, 0, seed)));
        Vec2 q = crown;
        constexpr int SEGMENTS = 10;
        for (int k = 1; k <= SEGMENTS; ++k) {
            const double t = double(k) / SEGMENTS;
            // The blade rises along its direction and sags towards its tip.
            const Vec2 n = crown + Vec2{std::cos(a) * t, std::sin(a) * t + 0.55 * t * t} * reach;
            d = std::min(d, sd2_segment(p, q, n, size * 0.075 * std::sin(PI * (0.15 + 0.85 * t)) * (1.1 - t)));
            q = n;
        }
    }
    return d;
}

// The pyramids on the far bank, seen against the sun: the three apexes and
// half-bases. Negative inside.
double pyramids_distance(Vec2 p) {
    const struct {
        double apex_x, apex_y, half_base;
    } pyramids[] = {{110, 86, 70}, {232, 110, 48}, {280, 128, 26}};
    double d = 1e9;
    for (const auto& q : pyramids)
        d = std::min(d, sd2_polygon(p, {{q.apex_x, q.apex_y}, {q.apex_x + q.half_base, HORIZON + 3},
                                        {q.apex_x - q.half_base, HORIZON + 3}}));
    return d;
}

// The felucca: a low hull, its mast, and the long yard of its lateen sail
// slanting up past the masthead. Distances to the hull and the sail.
constexpr double BOAT_WATERLINE = 196;
double hull_distance(Vec2 p) {
    const double half = 38, mid = 176;
    const double u = (p.x - mid) / half;
    if (std::abs(u) > 1) return length(Vec2{std::abs(p.x - mid) - half, p.y - (BOAT_WATERLINE - 6)});
    const double deck = BOAT_WATERLINE - 7 - 5 * u * u, keel = BOAT_WATERLINE + 2 - 2 * u * u;
    return std::max(deck - p.y, p.y - keel);
}
double sail_distance(Vec2 p) {
    return sd2_polygon(p, {{226, 62}, {190, BOAT_WATERLINE - 10}, {136, 176}});
}
double rigging_distance(Vec2 p) {
    return std::min(sd2_segment(p, Vec2{180, BOAT_WATERLINE - 8}, Vec2{182, 96}, 0.9),
                    sd2_segment(p, Vec2{128, 182}, Vec2{230, 58}, 1.1));
}

// The Nile at dawn: the sun rising between the pyramids, a felucca crossing
// its path of light, palms on both banks.
Rgb nile_dawn(double x, double row) {
    const double y = row * PIXEL_ASPECT;
    const Vec2 p{x, y};
    Rgb c;
    // The sky: indigo at the top through violet and rose to pale gold.
    const double t = clamp01(y / HORIZON);
    const Rgb sky_keys[] = {rgb8(18, 12, 56), rgb8(70, 40, 110), rgb8(190, 96, 120), rgb8(236, 150, 110),
                            rgb8(250, 214, 140)};
    const double s = t * 4;
    const int k = std::min(int(s), 3);
    c = mix(sky_keys[k], sky_keys[k + 1], s - k);
    const double sun_d = length(p - Vec2{SUN_X, SUN_Y});
    c = mix(c, rgb8(255, 226, 150), std::exp(-sun_d / 55) * 0.55);
    // Thin clouds lit from below.
    const double streak = fbm(Vec2{x / 90, y / 9}, 0xC10D, 4);
    const double cloud = smoothstep(0.15, 0.55, streak) * smoothstep(20, 60, y) * smoothstep(HORIZON - 10, 95, y);
    c = mix(c, mix(rgb8(120, 60, 100), rgb8(250, 170, 120), smoothstep(30, 120, y)), cloud * 0.6);
    // The sun, its lower edge behind the far bank.
    c = mix(c, rgb8(255, 246, 190), smoothstep(SUN_R + 1.5, SUN_R - 1.5, sun_d));
    // The pyramids: hazy and dark against the light, their edges lit.
    const double dpy = pyramids_distance(p);
    if (dpy < 1) {
        const double haze = 0.3 + 0.3 * std::exp(-sun_d / 70);
        Rgb stone = mix(rgb8(70, 40, 40), c, haze);
        stone = mix(stone, rgb8(250, 190, 120), std::exp(std::min(dpy, 0.0) / 1.6) * std::exp(-sun_d / 45) * 0.9);
        c = mix(stone, c, smoothstep(-0.8, 0.8, dpy));
    }

    if (y > HORIZON) {
        // The river: the sky mirrored, darker and bluer, broken by ripples.
        const double depth = (y - HORIZON) / (240 - HORIZON);
        const double ripple = fbm(Vec2{x / 40, y * y / 900}, 0x41E, 4);
        const double my = 2 * HORIZON - y + ripple * 8;
        const double mt = clamp01(my / HORIZON);
        const double ms = mt * 4;
        const int mk = std::min(int(ms), 3);
        Rgb mirror = mix(sky_keys[mk], sky_keys[mk + 1], ms - mk);
        c = mix(mirror * 0.85, mix(rgb8(30, 60, 110), rgb8(36, 110, 124), depth), 0.3 + 0.4 * depth);
        // The sun's path of glitter.
        const double width = 10 + 60 * depth;
        const double glitter = std::pow(clamp01(0.5 + 0.5 * fbm(Vec2{x / 6, y / 2}, 0x6117, 3)), 3);
        c = mix(c, rgb8(255, 230, 160), clamp01(std::exp(-std::pow((x - SUN_X) / width, 2)) * glitter * 2.2));
        // The boat's dark reflection below its waterline.
        const Vec2 mirrored{x + ripple * 5, 2 * BOAT_WATERLINE - y};
        if (y > BOAT_WATERLINE && (hull_distance(mirrored) < 0 || sail_distance(mirrored) < 0))
            c = mix(c, rgb8(40, 26, 34), 0.55 * smoothstep(240, BOAT_WATERLINE, y));
    }
    // The far bank: a dark green strip with a fringe of trees.
    const double bank = HORIZON + 2 + 3 * fbm(Vec2{x / 7, 0}, 0xBA4, 3);
    if (y > bank - 5 * smoothstep(0.1, 0.6, fbm(Vec2{x / 4, 1}, 0x7EE, 3)) && y < HORIZON + 9)
        c = mix(rgb8(10, 24, 12), rgb8(36, 56, 26), clamp01((y - bank) / 8));

    // The felucca: the sail glowing with the sun behind it, seams across
    // it, the hull and rigging dark.
    const double ds = sail_distance(p);
    if (ds < 1) {
        const double glow = std::exp(-length(p - Vec2{SUN_X, SUN_Y}) / 60);
        Rgb sail = mix(rgb8(150, 86, 70), rgb8(252, 206, 150), 0.35 + 0.65 * glow);
        const double seam = std::abs(std::fmod(p.y - 0.55 * p.x + 400, 11.0) - 5.5);
        sail = mix(sail * 0.8, sail, smoothstep(0.3, 1.2, seam));
        sail = mix(sail, rgb8(255, 236, 190), std::exp(std::min(ds, 0.0) / 1.2) * 0.7);  // the lit edge
        c = mix(sail, c, smoothstep(-0.8, 0.8, ds));
    }
    c = mix(rgb8(34, 20, 22), c, smoothstep(-0.7, 0.7, std::min(hull_distance(p), rigging_distance(p))));

    // Palms in front, on the near banks.
    const double palms = std::min({palm_distance(p, Vec2{14, 236}, Vec2{22, 118}, 44, 1),
                                   palm_distance(p, Vec2{46, 236}, Vec2{60, 150}, 34, 2),
                                   palm_distance(p, Vec2{306, 236}, Vec2{296, 112}, 46, 3),
                                   palm_distance(p, Vec2{276, 236}, Vec2{264, 154}, 32, 4)});
    c = mix(rgb8(8, 18, 8), c, smoothstep(-0.8, 0.8, palms));
    // The near banks.
    const double near_bank = 222 + 6 * fbm(Vec2{x / 30, 3}, 0x2B2, 3) + 0.004 * (x - 160) * (x - 160) * -0.3;
    if (y > near_bank) c = mix(rgb8(14, 26, 12), rgb8(40, 60, 28), clamp01((y - near_bank) / 20));
    return c;
}

std::vector<Rgb> paint_nile() {
    std::vector<Rgb> srgb(size_t(PICTURE_W) * PICTURE_H);
    parallel_for(PICTURE_H, [&](int y) {
        for (int x = 0; x < PICTURE_W; ++x) {
            Rgb sum{0, 0, 0};
            for (int s = 0; s < 16; ++s) sum += nile_dawn(x + (s % 4 + 0.5) / 4, y + (s / 4 + 0.5) / 4);
            srgb[size_t(y) * PICTURE_W + size_t(x)] = sum * (1.0 / 16);
        }
    });
    return srgb;
}

}  // namespace

std::vector<uint8_t> make_emblem_texture() {
    const EmblemOutlines o = emblem_outlines();
    std::vector<Rgb> srgb(size_t(PAGE) * PAGE);
    parallel_for(PAGE, [&](int v) {
        for (int u = 0; u < PAGE; ++u) {
            Rgb sum{0, 0, 0};
            for (int s = 0; s < 4; ++s)
                sum += emblem_face(o, Vec2{u - 127 + 0.25 + 0.5 * (s & 1), v - 127 + 0.25 + 0.5 * (s >> 1)});
            srgb[size_t(v) * PAGE + size_t(u)] = sum * 0.25;
        }
    });
    return map_page(srgb, BLENDED_PLANAR_FIRST, BLENDED_PLANAR_LAST, 0.03);
}

std::vector<uint8_t> make_emblem_environment() {
    std::vector<Rgb> srgb(size_t(PAGE) * PAGE);
    // Row v from the normal's x, column u from its y.
    for (int v = 0; v < PAGE; ++v)
        for (int u = 0; u < PAGE; ++u) srgb[size_t(v) * PAGE + size_t(u)] = environment(v + 0.5, u + 0.5);
    return map_page(srgb, BLENDED_ENV_FIRST, BLENDED_ENV_LAST, 0.04);
}

std::vector<uint8_t> make_blended_mix_table() { return make_mix_table(BLENDED_SCENE_PALETTE); }

std::vector<uint8_t> make_closing_picture() {
    const InverseMap map(BLENDED_SCENE_PALETTE);
    return dither_floyd_steinberg(paint_nile(), PICTURE_W, PICTURE_H, map, 1.0);
}

std::vector<uint8_t> make_final_picture() {
    const InverseMap map(BLENDED_PICTURE_PALETTE);
    return dither_floyd_steinberg(paint_nile(), PICTURE_W, PICTURE_H, map, 1.0);
}

}  // namespace sg::content
