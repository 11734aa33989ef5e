#include "credits_content.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "noise.h"
#include "parallel.h"
#include "parts/credits_scroll.h"
#include "quantize.h"
#include "rng.h"

namespace sg::content {

namespace {

// The picture is painted as a level per pixel, 0 (black) to 2 (the glow
// blue), ordered-dithered between neighbouring levels; stars and the moon
// are laid over it in the brightest blue.
constexpr uint8_t LEVEL_COLOUR[3] = {CREDITS_BLACK, CREDITS_DEEP_BLUE, CREDITS_GLOW_BLUE};

constexpr double HORIZON = 345;  // the glow's strongest row, behind the far ridge
constexpr Vec2 MOON{505, 100};
constexpr double MOON_RADIUS = 26;

double far_ridge(double x) { return 338 + 8 * std::sin(x * 0.012 + 0.4) + 5 * fbm({x / 70, 0.5}, 7101, 3); }

// A row of dunes: each a crest at x = c, h rows above the layer's base,
// its flanks falling away over wl pixels to the left and wr to the right.
struct Dune {
    double c, h, wl, wr;
};
constexpr Dune MIDDLE_DUNES[] = {{70, 22, 240, 130}, {330, 30, 260, 150}, {590, 24, 220, 120}};
constexpr Dune NEAR_DUNES[] = {{170, 40, 330, 200}, {520, 58, 340, 220}};

struct DuneLayer {
    const Dune* dunes;
    size_t count;
    double base;
    uint32_t seed;

    // The top of the layer at x.
    double top(double x) const {
        double lift = 0;
        for (size_t i = 0; i < count; ++i) {
            const Dune& d = dunes[i];
            // The windward flank (left) rounded, the slip face (right) straight.
            const double f = 1 - std::abs(x - d.c) / (x < d.c ? d.wl : d.wr);
            const double l = f <= 0 ? 0 : d.h * (x < d.c ? 1 - (1 - f) * (1 - f) : std::pow(f, 1.2));
            lift = std::max(lift, l);
        }
        return base - lift - 3 * fbm({x / 40, 0.5}, seed, 3);
    }
};
constexpr DuneLayer MIDDLE{MIDDLE_DUNES, std::size(MIDDLE_DUNES), 400, 7102};
constexpr DuneLayer NEAR{NEAR_DUNES, std::size(NEAR_DUNES), 478, 7103};

// How far (in 1/100 of the band's width) a point lies from the middle of the
// band of stars that crosses the sky from the upper left to the right.
double star_band(double x, double y) {
    const Vec2 a{0, 40}, b{640, 250};
    const Vec2 d = b - a;
    const double off = cross(d, Vec2{x, y} - a) / length(d);
    return std::exp(-(off / 60) * (off / 60));
}

double sky_level(double x, double y) {
    const double h = std::max(0.0, y / HORIZON);
    double level = 1.05 * smoothstep(0.3, 0.75, h) + 0.85 * smoothstep(0.72, 1.0, h);
    // The band of stars as a faint, grainy haze with darker lanes.
    const double band = star_band(x, y);
    const double grain = fbm({x / 7, y / 7}, 7110, 2);
    const double lanes = smoothstep(0.1, 0.5, fbm({x / 70, y / 50}, 7111, 3));
    level += band * (0.35 + 0.3 * grain) * (1 - 0.8 * lanes) * (1 - smoothstep(0.5, 0.8, h));
    // The moon's halo.
    const double r = length(Vec2{x, y} - MOON);
    if (r > MOON_RADIUS) level += 0.7 * std::exp(-(r - MOON_RADIUS) / 30);
    return level;
}

// Pyramids on the far ridge: apex x, half base, height; the ground line at
// their foot.
constexpr double PYRAMIDS[][3] = {{200, 78, 72}, {302, 56, 54}, {374, 30, 30}};
constexpr double PYRAMID_GROUND = 348;
// Obelisks: x, half width at the foot, height.
constexpr double OBELISKS[][3] = {{92, 5, 96}, {452, 4, 80}};

// The monuments' level at (x, y), or -1 where there is none.
double monument_level(double x, double y) {
    for (const auto& p : PYRAMIDS) {
        const double apex_y = PYRAMID_GROUND - p[2];
        if (y < apex_y || y > PYRAMID_GROUND + 4) continue;
        const double half = p[1] * (y - apex_y) / p[2];
        if (std::abs(x - p[0]) > half) continue;
        if (x < p[0]) return 0.12;  // the face turned from the moon
        // The moonlit face, its courses of blocks dark lines, lighter
        // towards the moon.
        const double course = std::fmod(y - apex_y, 6.0) < 1.2 ? -0.45 : 0;
        return 0.95 + 0.25 * (x - p[0]) / std::max(half, 1.0) + course;
    }
    for (const auto& o : OBELISKS) {
        const double top = PYRAMID_GROUND - o[2];
        if (y < top - 8 || y > PYRAMID_GROUND + 4) continue;
        double half = o[1] * (y < top ? (y - (top - 8)) / 8 * 0.7 : 0.7 + 0.3 * (y - top) / o[2]);
        if (std::abs(x - o[0]) > half) continue;
        return x > o[0] + half - 2 ? 1.25 : 0.1;  // a lit edge on the moon side
    }
    return -1;
}

// A pixel of a dune layer, lit by how the layer's top falls towards the
// moon (right) above it: the slope is read further right the deeper the
// pixel lies, so the edge between the lit flank and the one turned away
// runs down to the left from each crest, as the ridge of a dune does. The
// lit flank is brightest near that edge and near the crest; its ripples
// are dark lines that follow the layer's top, faint ones on the dark flank.
double dune_level(const DuneLayer& layer, double x, double y, double light) {
    const double below = y - layer.top(x);
    const double xs = x + 1.6 * below;
    const double slope = (layer.top(xs + 2) - layer.top(xs - 2)) / 4;
    const double lit = smoothstep(0.0, 0.12, slope);
    const double wave = std::sin(below * 0.45 + 3.5 * fbm({x / 70, y / 35}, layer.seed + 20, 3));
    const bool ripple = wave > 0.9;
    if (lit > 0 && below < 1.5) return light + 0.6;  // the moonlit edge of the crest
    double l = light * lit * (1 - 0.3 * clamp01(below / 60)) + 0.05;
    if (ripple) l = lit > 0.5 ? l - 0.8 : 0.5 * std::exp(-below / 40);
    return l;
}

uint8_t pixel(int xi, int yi) {
    const double x = xi + 0.5, y = yi + 0.5;
    double level;
    bool sky = false;
    if (y >= NEAR.top(x)) {
        level = dune_level(NEAR, x, y, 1.1);
    } else if (y >= MIDDLE.top(x)) {
        level = dune_level(MIDDLE, x, y, 0.95);
    } else if (const double m = monument_level(x, y); m >= 0) {
        level = m;
    } else if (y >= far_ridge(x)) {
        // The far dunes in the haze, a lighter rim along their crest.
        level = 0.8 + 0.35 * std::exp(-(y - far_ridge(x)) / 4);
    } else {
        level = sky_level(x, y);
        sky = true;
    }
    if (sky) {
        // The moon: a crescent lit on its lower left.
        if (length(Vec2{x, y} - MOON) < MOON_RADIUS) {
            const bool shadow = length(Vec2{x, y} - Vec2{MOON.x + 11, MOON.y - 8}) < MOON_RADIUS - 2;
            return shadow ? CREDITS_DEEP_BLUE : CREDITS_BRIGHT_BLUE;
        }
        // Stars, one chance in each 9x9 cell, more of them in the band.
        const int cx = xi / 9, cy = yi / 9;
        const uint32_t h = hash3(cx, cy, 0, 7130);
        const int sx = cx * 9 + int(hash_unit(h) * 9), sy = cy * 9 + int(hash_unit(hash_u32(h)) * 9);
        const double bright = std::pow(hash_unit(hash_u32(h ^ 0x51u)), 5);
        const double needed = 0.35 - 0.25 * star_band(sx, sy);
        if (bright > needed && y < HORIZON - 40) {
            const int dx = std::abs(xi - sx), dy = std::abs(yi - sy);
            if (dx + dy == 0 || (bright > 0.75 && dx + dy == 1)) return CREDITS_BRIGHT_BLUE;
        }
    }
    const int q = std::clamp(int(std::floor(level + bayer16(xi, yi))), 0, 2);
    return LEVEL_COLOUR[q];
}

// A constellation high in the dark sky: an hourglass of eleven stars (its
// rims, its sides drawn in to the waist), joined by dotted lines.
constexpr int HOURGLASS_STARS[][2] = {{292, 14}, {318, 12}, {344, 14}, {300, 33}, {336, 33}, {318, 51},
                                      {300, 69}, {336, 69}, {292, 88}, {318, 90}, {344, 88}};
constexpr int HOURGLASS_LINES[][2] = {{0, 1}, {1, 2}, {0, 3}, {3, 5}, {2, 4}, {4, 5},
                                      {5, 6}, {6, 8}, {5, 7}, {7, 10}, {8, 9}, {9, 10}};
constexpr int WAIST_STAR = 5;

void draw_constellation(std::vector<uint8_t>& out) {
    auto put = [&](int x, int y, uint8_t c) { out[size_t(y) * CREDITS_PICTURE_WIDTH + size_t(x)] = c; };
    for (const auto& l : HOURGLASS_LINES) {
        const auto& a = HOURGLASS_STARS[l[0]];
        const auto& b = HOURGLASS_STARS[l[1]];
        const int steps = std::max(std::abs(b[0] - a[0]), std::abs(b[1] - a[1]));
        for (int i = 3; i <= steps - 3; i += 3)
            put(a[0] + (b[0] - a[0]) * i / steps, a[1] + (b[1] - a[1]) * i / steps, CREDITS_DEEP_BLUE);
    }
    for (size_t i = 0; i < std::size(HOURGLASS_STARS); ++i) {
        const int x = HOURGLASS_STARS[i][0], y = HOURGLASS_STARS[i][1];
        const int arm = i == WAIST_STAR ? 2 : 1;
        for (int d = -arm; d <= arm; ++d) {
            put(x + d, y, CREDITS_BRIGHT_BLUE);
            put(x, y + d, CREDITS_BRIGHT_BLUE);
        }
    }
}

}  // namespace

std::vector<uint8_t> credits_picture() {
    constexpr int W = CREDITS_PICTURE_WIDTH, H = CREDITS_PICTURE_HEIGHT;
    std::vector<uint8_t> out(size_t(W) * H);
    parallel_for(H, [&](int y) {
        for (int x = 0; x < W; ++x) out[size_t(y) * W + size_t(x)] = pixel(x, y);
    });
    draw_constellation(out);
    return out;
}

namespace {

std::vector<uint8_t> bit_plane(int bit) {
    const std::vector<uint8_t> picture = credits_picture();
    std::vector<uint8_t> plane(CREDITS_PLANE_BYTES, 0);
    for (size_t i = 0; i < picture.size(); ++i)
        if ((picture[i] >> bit) & 1) plane[i / 8] |= uint8_t(0x80u >> (i % 8));
    return plane;
}

}  // namespace

std::vector<uint8_t> make_credits_plane0() { return bit_plane(0); }
std::vector<uint8_t> make_credits_plane1() { return bit_plane(1); }

}  // namespace sg::content
