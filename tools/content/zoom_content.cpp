#include "zoom_content.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "color.h"
#include "noise.h"
#include "parallel.h"
#include "parts/endless_zoom.h"
#include "quantize.h"
#include "rng.h"
#include "shapes2d.h"
#include "vec.h"

namespace sg::content {

namespace {

constexpr int SIDE = ZOOM_PICTURE_SIDE;
constexpr int SUPER = 3;  // samples per texel and axis
// The painting's centre, in texels: the middle of the transparent texel.
constexpr double CENTRE = ZOOM_HOLE_TEXEL + 0.5;
// Detail fades in from the night block outwards and out again into a round
// night rim, so that a picture seen through the transparent texel is a soft
// disc in the night, never a square. Beyond radius 128 (the middle of each
// edge) all is night: the screen's corners reach about 136 texels out at the
// largest scale, so only there does the rim show.
constexpr double CORE_FADE_FROM = 1.6, CORE_FADE_TO = 3.6;
constexpr double RIM_FADE_FROM = 110, RIM_FADE_TO = 127.5;
constexpr double DITHER_STRENGTH = 0.4;

Rgb colour(int index) { return palette_srgb(ZOOM_TEXTURE_PALETTE, index); }

Rgb ramp(int first, int last, double t) { return palette_ramp_srgb(ZOOM_TEXTURE_PALETTE, first, last, t); }
Rgb white(double t) { return ramp(ZOOM_WHITE_FIRST, ZOOM_WHITE_LAST, t); }
Rgb sky(double t) { return ramp(ZOOM_SKY_FIRST, ZOOM_SKY_LAST, t); }
Rgb violet(double t) { return ramp(ZOOM_VIOLET_FIRST, ZOOM_VIOLET_LAST, t); }
Rgb fire(double t) { return ramp(ZOOM_FIRE_FIRST, ZOOM_FIRE_LAST, t); }
Rgb gold(double t) { return ramp(ZOOM_GOLD_FIRST, ZOOM_GOLD_LAST, t); }
Rgb night() { return colour(ZOOM_NIGHT); }

// Stars: at most one per cell of `cell` texels, at a hashed place, a share
// `density` of the cells lit, brightness u^8; a soft dot whose size grows
// with its brightness. Gives the light (0..1) and the star's tint in t.
double star_light(Vec2 at, double cell, uint32_t seed, double density, double& tint) {
    const int cx = int(std::floor(at.x / cell)), cy = int(std::floor(at.y / cell));
    double light = 0;
    tint = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const uint32_t h = hash3(cx + dx, cy + dy, 0, seed);
            if (hash_unit(h) >= density) continue;
            const double u = hash_unit(hash_u32(h ^ 0x51u));
            const double bright = std::pow(u, 8) * 0.8 + 0.2 * u;
            const Vec2 star{(cx + dx + 0.15 + 0.7 * hash_unit(hash_u32(h ^ 0x7Au))) * cell,
                            (cy + dy + 0.15 + 0.7 * hash_unit(hash_u32(h ^ 0x93u))) * cell};
            const double sigma = 0.45 + 1.1 * bright;
            const Vec2 d = at - star;
            const double l = bright * std::exp(-dot(d, d) / (2 * sigma * sigma)) * 1.6;
            if (l > light) {
                light = l;
                tint = hash_unit(hash_u32(h ^ 0xC4u));
            }
        }
    return clamp01(light);
}

// A star's colour over `below`: white cores, some azure, some gold.
Rgb lay_star(Rgb below, double light, double tint) {
    const Rgb star = tint < 0.55 ? white(0.6 + 0.4 * light) : tint < 0.8 ? sky(0.8 + 0.2 * light) : gold(0.75 + 0.25 * light);
    return mix(below, star, clamp01(light));
}

// ---- 48: the sun disc ---------------------------------------------------------

constexpr double SUN_RADIUS = 60;
constexpr double SUN_BAND_RATIO = 1.7;  // each ring 1/1.7 of the one outside it

Rgb paint_sun(Vec2 p) {
    const double r = length(p);
    const double th = std::atan2(p.y, p.x);
    // The night, warming to a deep blue glow about the corona.
    Rgb c = mix(night(), sky(0.3), smoothstep(150, 72, r));
    double tint = 0;
    const double stars = star_light(p + Vec2{CENTRE, CENTRE}, 9, 0x5A7, 0.35, tint) * smoothstep(95, 120, r);
    c = lay_star(c, stars, tint);

    // The corona: two sets of rays, slightly curved, out to about 125.
    const double rays = 0.6 * std::pow(0.5 + 0.5 * std::cos(24 * th + 0.05 * r), 5) +
                        0.4 * std::pow(0.5 + 0.5 * std::cos(40 * th - 0.07 * r + 1.0), 9);
    const double flame = 0.5 + 0.5 * fbm(Vec2{th * 8, r * 0.08}, 0x5D1, 3, 0.5, 0);
    const double reach = smoothstep(128, 62, r - 18 * rays);
    const double corona = reach * (0.25 + 0.75 * rays) * (0.6 + 0.4 * flame);
    c = mix(c, fire(0.25 + 0.7 * corona), clamp01(corona * 1.6));

    if (r < SUN_RADIUS + 1.5) {
        // Rings by ratio: band k runs from 60 / 1.7^k inwards to 60 / 1.7^(k+1).
        const double l = std::log(SUN_RADIUS / std::max(r, 0.05)) / std::log(SUN_BAND_RATIO);
        const int k = int(std::floor(l));
        const double f = l - k;
        // A bevel lit from the upper left: brighter on the band's outer edge
        // where it faces the light.
        const double facing = -(p.x + p.y) / (std::sqrt(2.0) * std::max(r, 0.05));
        const double detail = smoothstep(4, 14, r);  // fine lines fade where they would crowd
        Rgb band;
        if (k % 2 == 0) {
            const double spokes = std::pow(0.5 + 0.5 * std::cos(20 * th), 3);
            band = gold(0.5 + 0.3 * (1 - f) * facing + 0.25 * spokes * detail);
        } else {
            // Ember bands with a row of gold beads.
            const double cellw = 2 * PI / 18;
            const double a = std::fmod(th + 2 * PI + (k % 4 == 1 ? cellw / 2 : 0), cellw) - cellw / 2;
            const double bead = std::exp(-(a * a * 60 + (f - 0.5) * (f - 0.5) * 22));
            band = mix(fire(0.35 + 0.15 * facing), gold(0.8), bead * detail);
        }
        // A thin pale ridge between the bands, and the disc's rim.
        const double edge = std::min(f, 1 - f);
        const double ridge = std::exp(-edge * edge * 140) * (0.5 + 0.5 * detail);
        band = mix(band, white(0.2 + 0.4 * std::max(facing, 0.0)), ridge * 0.85);
        // The heart is eclipsed: the rings darken into the night.
        band = mix(mix(night(), fire(0.2), smoothstep(1.6, 3, r)), band, smoothstep(2.4, 5, r));
        c = mix(c, band, smoothstep(SUN_RADIUS + 1.5, SUN_RADIUS - 0.5, r));
    }
    return c;
}

// ---- 49: the eye -------------------------------------------------------------

constexpr double EYE_HALF_WIDTH = 112;
constexpr double EYE_UPPER = 58, EYE_LOWER = 46;
constexpr double IRIS_RADIUS = 46, PUPIL_RADIUS = 9;

Rgb paint_eye(Vec2 p) {
    const double r = length(p);
    const double th = std::atan2(p.y, p.x);
    const double x = p.x, y = p.y;
    const double q = 1 - (x / EYE_HALF_WIDTH) * (x / EYE_HALF_WIDTH);
    const double upper = -EYE_UPPER * q, lower = EYE_LOWER * q;
    // Vertical distance outside the almond (negative inside).
    const double outside = std::abs(x) < EYE_HALF_WIDTH ? std::max(upper - y, y - lower) : 60 + std::abs(x) - EYE_HALF_WIDTH;

    // The night about the eye, with faint gold lines following its shape.
    const double shell = std::sqrt(x * x / 1.6 + y * y);
    const double wave = 0.5 + 0.5 * std::cos(shell * 0.45);
    Rgb c = mix(sky(0.06), sky(0.26), wave * smoothstep(175, 115, shell));
    // Every fourth ring of the relief is gilded.
    const double ring = std::abs(std::remainder(shell, 4 * 2 * PI / 0.45));
    c = mix(c, gold(0.45), smoothstep(1.6, 0.4, ring) * smoothstep(185, 120, shell) * 0.8);
    double tint = 0;
    c = lay_star(c, star_light(p + Vec2{CENTRE, CENTRE}, 11, 0xE7E, 0.3, tint) * smoothstep(118, 135, shell), tint);

    if (outside < 0) {
        // The white, shadowed under the lids.
        const double depth = smoothstep(0, 20, -outside);
        Rgb in = mix(sky(0.35), white(0.15 + 0.45 * depth), 0.3 + 0.7 * depth);
        if (r < IRIS_RADIUS + 1) {
            const double fibres = 0.5 + 0.5 * std::sin(th * 64 + 4 * fbm(Vec2{th * 6, r * 0.1}, 0x1A1, 3));
            const double fine = smoothstep(5, 14, r);
            Rgb iris = sky(0.35 + 0.35 * smoothstep(IRIS_RADIUS, 24, r) + 0.2 * fibres * fine);
            // The dark ring at the iris's edge; gold flecks round the pupil.
            iris = mix(iris, sky(0.06), smoothstep(IRIS_RADIUS - 7, IRIS_RADIUS, r));
            const double collar = 16 + 1.4 * fbm(Vec2{std::cos(th) * 3, std::sin(th) * 3}, 0xC01, 3);
            iris = mix(iris, gold(0.55 + 0.3 * fibres), std::exp(-std::pow((r - collar) / 2.2, 2)) * 0.85 * fine);
            // The pupil, dark to the night at its heart.
            const double pupil_edge = PUPIL_RADIUS;
            const Rgb pupil = mix(night(), sky(0.1), smoothstep(1.8, pupil_edge, r));
            iris = mix(iris, pupil, smoothstep(pupil_edge + 1.2, pupil_edge - 0.8, r));
            // Shadow of the upper lid across the iris.
            iris = mix(iris * 0.55, iris, depth);
            in = mix(in, iris, smoothstep(IRIS_RADIUS + 1, IRIS_RADIUS - 0.5, r));
        }
        // The glint: the light of the sun the zoom came from.
        const Vec2 g = p - Vec2{-14, -13};
        in = mix(in, white(0.9), std::exp(-dot(g, g) / 18.0));
        c = in;
    }
    // The gilded lid line, thicker above, drawn on past the outer corner;
    // the brow; the drop and curl below.
    auto gild = [&](double d, double half, double light) {
        if (d < half + 1) c = mix(c, gold(light), smoothstep(half + 1, half - 0.5, d));
    };
    const double lid_line = std::abs(x) < EYE_HALF_WIDTH + 2 ? std::abs(y < (upper + lower) / 2 ? y - upper : y - lower) : 1e9;
    gild(lid_line - (y < 0 ? 2.5 : 0), 3.5, 0.55 + 0.25 * (y < 0 ? 1 : 0.4));
    gild(sd2_segment(p, Vec2{EYE_HALF_WIDTH - 6, -4}, Vec2{EYE_HALF_WIDTH + 10, -10}, 3.5) + 3.5, 3.5, 0.6);
    const double brow_y = -EYE_UPPER - 20 - 14 * (1 - (x / 112) * (x / 112));
    if (x > -100 && x < 106) gild(std::abs(y - brow_y) - 1.5 * (1 - std::abs(x) / 112), 5, 0.62);
    // The drop below the eye ends in a spiral curl turned outwards.
    gild(sd2_segment(p, Vec2{6, EYE_LOWER + 2}, Vec2{8, EYE_LOWER + 40}, 4) + 4, 4, 0.5);
    const Vec2 curl{-10, EYE_LOWER + 46};
    constexpr double CURL_RADIUS = 18, CURL_DIR = 1.85, CURL_HALF = 2.15;
    gild(sd2_arc(p, curl, CURL_RADIUS, 3.5, CURL_DIR, CURL_HALF) + 3.5, 3.5, 0.55);
    const double curl_end = CURL_DIR + CURL_HALF;
    gild(sd2_circle(p, curl + Vec2{std::cos(curl_end), std::sin(curl_end)} * CURL_RADIUS, 5.5) + 0.5, 0.5, 0.6);
    return c;
}

// ---- 50: the star field ------------------------------------------------------

constexpr double ARM_TWIST = 2.6;  // radians of turn per e-fold of radius
constexpr double WELL_RING = 6.5;  // the gold ring about the dark well

Rgb paint_stars(Vec2 p) {
    const double r = length(p);
    const double th = std::atan2(p.y, p.x);
    Rgb c = mix(night(), violet(0.12), 0.35 * (0.5 + 0.5 * fbm(p * (1 / 40.0), 0xD05, 4)));

    // Two arms winding inwards at a constant angle, so that they look the
    // same at every zoom; nebula texture from warped noise.
    const double s = th - ARM_TWIST * std::log(std::max(r, 0.5) / 10);
    const double arm = std::pow(0.5 + 0.5 * std::cos(2 * s), 2.2);
    const double lane = std::pow(0.5 + 0.5 * std::cos(2 * s - 0.9), 14);  // dust on the arms' inner edge
    const double cloud = 0.5 + 0.5 * warped_fbm(p * (1 / 26.0), 0x6A1, 5, 1.4);
    const double extent = smoothstep(132, 70, r) * smoothstep(4, 11, r);
    const double density = clamp01(arm * (0.45 + 0.75 * cloud) * extent);
    c = mix(c, violet(0.2 + 0.75 * density), clamp01(density * 1.5));
    c = mix(c, fire(0.6 + 0.3 * cloud), smoothstep(0.6, 0.95, density) * 0.45);
    c = mix(c, night(), lane * extent * 0.7);
    // Blue clusters along the arms.
    const double cluster = smoothstep(0.72, 0.9, 0.5 + 0.5 * fbm(p * (1 / 9.0), 0xB1E, 3)) * arm * extent;
    c = mix(c, sky(0.75), cluster * 0.6);

    // Stars everywhere, more of them in the arms.
    double tint = 0;
    double stars = star_light(p + Vec2{CENTRE, CENTRE}, 6, 0x57A, 0.45 + 0.4 * arm, tint);
    c = lay_star(c, stars * smoothstep(4, 9, r), tint);

    // The well: a thin gold ring, dark inside.
    const double ring = std::exp(-std::pow((r - WELL_RING) / 1.3, 2));
    c = mix(c, mix(night(), violet(0.2), smoothstep(1.6, WELL_RING, r)), smoothstep(WELL_RING + 2, WELL_RING - 1, r));
    c = mix(c, gold(0.7 + 0.25 * (0.5 + 0.5 * std::cos(th * 5 + r))), ring * 0.9);
    return c;
}

// ---- the pictures ------------------------------------------------------------

std::vector<uint8_t> make_picture(const std::function<Rgb(Vec2)>& paint) {
    std::vector<Rgb> img(size_t(SIDE) * SIDE);
    std::vector<uint8_t> plain(img.size(), 0);  // 1 where no sample shows any detail
    parallel_for(SIDE, [&](int j) {
        for (int i = 0; i < SIDE; ++i) {
            Rgb sum{0, 0, 0};
            double weight_sum = 0;
            for (int sy = 0; sy < SUPER; ++sy)
                for (int sx = 0; sx < SUPER; ++sx) {
                    const double x = i + (sx + 0.5) / SUPER, y = j + (sy + 0.5) / SUPER;
                    const Vec2 p{x - CENTRE, y - CENTRE};
                    const double r = length(p);
                    const double w = smoothstep(CORE_FADE_FROM, CORE_FADE_TO, r) * smoothstep(RIM_FADE_TO, RIM_FADE_FROM, r);
                    weight_sum += w;
                    sum += mix(night(), w > 0 ? paint(p) : night(), w);
                }
            img[size_t(j) * SIDE + size_t(i)] = sum * (1.0 / (SUPER * SUPER));
            plain[size_t(j) * SIDE + size_t(i)] = weight_sum == 0;
        }
    });
    std::array<bool, 256> allowed{};
    allowed.fill(true);
    allowed[0] = false;  // colour 0 is the transparent texel alone
    const InverseMap map(ZOOM_TEXTURE_PALETTE, allowed);
    std::vector<uint8_t> out = dither_floyd_steinberg(img, SIDE, SIDE, map, DITHER_STRENGTH);
    for (size_t i = 0; i < out.size(); ++i)
        if (plain[i]) out[i] = ZOOM_NIGHT;
    for (int j = ZOOM_HOLE_TEXEL - ZOOM_CORE_HALF; j <= ZOOM_HOLE_TEXEL + ZOOM_CORE_HALF; ++j)
        for (int i = ZOOM_HOLE_TEXEL - ZOOM_CORE_HALF; i <= ZOOM_HOLE_TEXEL + ZOOM_CORE_HALF; ++i)
            out[size_t(j) * SIDE + size_t(i)] = ZOOM_NIGHT;
    out[size_t(ZOOM_HOLE_TEXEL) * SIDE + ZOOM_HOLE_TEXEL] = 0;
    return out;
}

}  // namespace

std::vector<uint8_t> make_zoom_sun() { return make_picture(paint_sun); }
std::vector<uint8_t> make_zoom_eye() { return make_picture(paint_eye); }
std::vector<uint8_t> make_zoom_stars() { return make_picture(paint_stars); }

}  // namespace sg::content
