#include "ripple_pictures.h"

#include <algorithm>
#include <cmath>

#include "color.h"
#include "noise.h"
#include "parallel.h"
#include "parts/ripple_logo.h"
#include "quantize.h"
#include "rng.h"
#include "text.h"
#include "video/palette.h"

namespace sg::content {

namespace {

constexpr double ROW_ASPECT = 0.6;  // height of a 320x400 pixel over its width
constexpr int SUPER = 4;            // supersampling per axis for the lettering

// Where the part shows the pictures. The ripple fetches each pixel from up to
// 26 columns to the right and 20 rows below, so the band shows the source
// shifted left and up by half that on average; the logo band shows source
// rows 10..132 (its last 28 rows run into the top of the second picture) and
// the word band rows 10..94 of the second picture.
constexpr double LOGO_CENTRE_X = 160 + 13, LOGO_CENTRE_Y = 62;
constexpr double WORD_CENTRE_X = 160 + 13, WORD_CENTRE_Y = 58;
constexpr int WORD_BLACK_ROWS = 30;  // rows of the second picture that the logo band reaches

struct Lettering {
    Coverage cov;            // at SUPER x SUPER resolution
    std::vector<float> sd;   // signed distance, in supersampled pixels
    double origin_x = 0, origin_y = 0;  // picture position of cov's (0, 0)
};

Lettering set_word(const char* text, double em, double embolden, double tracking, double centre_x,
                   double centre_y) {
    TextStyle style;
    style.em_pixels = em * SUPER;
    style.y_stretch = 1 / ROW_ASPECT;
    style.embolden = embolden * SUPER;
    style.tracking = tracking * SUPER;
    Lettering l;
    l.cov = render_text(LETTERING_FONT, text, style, 24 * SUPER);
    l.sd = signed_distance(l.cov);
    l.origin_x = centre_x - l.cov.width / (2.0 * SUPER);
    l.origin_y = centre_y - l.cov.height / (2.0 * SUPER);
    return l;
}

// Signed distance (picture pixels, horizontal units) at a picture position.
double distance_at(const Lettering& l, double x, double y) {
    int sx = static_cast<int>(std::floor((x - l.origin_x) * SUPER));
    int sy = static_cast<int>(std::floor((y - l.origin_y) * SUPER));
    if (sx < 0 || sy < 0 || sx >= l.cov.width || sy >= l.cov.height) return 24;
    return l.sd[static_cast<size_t>(sy) * l.cov.width + sx] / SUPER;
}

double coverage_at(const Lettering& l, int px, int py) {
    double sum = 0;
    for (int j = 0; j < SUPER; ++j)
        for (int i = 0; i < SUPER; ++i) {
            int sx = static_cast<int>(std::floor((px - l.origin_x) * SUPER)) + i;
            int sy = static_cast<int>(std::floor((py - l.origin_y) * SUPER)) + j;
            sum += l.cov.at(sx, sy);
        }
    return sum / (SUPER * SUPER);
}

Rgb gold(double t) {
    // Umber to gold to warm white, in gamma space.
    t = clamp01(t);
    Rgb a{0.16, 0.07, 0.01}, b{0.76, 0.50, 0.13}, c{1.0, 0.93, 0.70};
    return t < 0.6 ? mix(a, b, t / 0.6) : mix(b, c, (t - 0.6) / 0.4);
}

Rgb lapis(double t) {
    t = clamp01(t);
    Rgb a{0.0, 0.0, 0.0}, b{0.09, 0.17, 0.50}, c{0.62, 0.78, 1.0};
    return t < 0.7 ? mix(a, b, t / 0.7) : mix(b, c, (t - 0.7) / 0.3);
}

// Shaded lettering: a bevelled face lit from the upper left, gold or ice.
Rgb letter_colour(const Lettering& l, double x, double y, bool ice) {
    const double h = 0.35;
    double d = distance_at(l, x, y);
    double gx = distance_at(l, x + h, y) - distance_at(l, x - h, y);
    double gy = distance_at(l, x, y + h * ROW_ASPECT) - distance_at(l, x, y - h * ROW_ASPECT);
    double gl = std::sqrt(gx * gx + gy * gy);
    double bevel = 1.0 - smoothstep(0.0, 2.2, -d);  // 1 at the edge, 0 on the face
    double lit = 0;
    if (gl > 1e-9) lit = (-gx * -0.6 + -gy * -0.8) / gl;  // outward gradient against the light
    double face = 0.62 + 0.25 * (1 - (y - l.origin_y) / (l.cov.height / double(SUPER)));
    double t = face + bevel * 0.5 * lit;
    if (ice) return mix(lapis(0.55 + 0.45 * t), Rgb{1, 1, 1}, 0.1);
    return gold(t);
}

// Deep night behind the words: a soft lapis haze around the lettering and
// faint stars, falling to black towards the band's edges.
Rgb night(const Lettering& l, double x, double y, double edge_fade, uint32_t seed) {
    double d = std::max(0.0, distance_at(l, x, y));
    double glow = 0.55 * std::exp(-d / 7.0) + 0.25 * std::exp(-d / 22.0);
    double haze = 0.18 + 0.10 * fbm({x / 60.0, y / 40.0}, seed, 4);
    double v = (glow + haze) * edge_fade;
    Rgb c = lapis(0.72 * v);
    // Stars: one candidate per 9x6 cell, few of them bright.
    int cx = static_cast<int>(std::floor(x / 9)), cy = static_cast<int>(std::floor(y / 6));
    uint32_t hsh = hash3(cx, cy, 7, seed);
    double fx = cx * 9 + 1 + hash_unit(hsh) * 7, fy = cy * 6 + 1 + hash_unit(hash_u32(hsh)) * 4;
    double b = std::pow(hash_unit(hash_u32(hsh ^ 0x51u)), 10.0) * edge_fade;
    double r2 = (x - fx) * (x - fx) + (y - fy) * (y - fy) / (ROW_ASPECT * ROW_ASPECT * 4);
    if (d > 3) c = c + Rgb{0.85, 0.9, 1.0} * (b * std::exp(-r2 * 2.5));
    return c;
}

}  // namespace

std::vector<uint8_t> make_ripple_pictures() {
    const int W = FRAME_WIDTH;
    std::vector<Rgb> img(static_cast<size_t>(W) * FRAME_HEIGHT);
    std::vector<uint8_t> ramp(img.size(), 0);  // 0 = the night ramp, 1 = the gold ramp

    Lettering logo = set_word("SANDGLASS", 40, 1.4, 2.5, LOGO_CENTRE_X, LOGO_CENTRE_Y);
    Lettering word = set_word("ETERNITY", 30, 0.7, 6.0, WORD_CENTRE_X, WORD_CENTRE_Y);

    parallel_for(FRAME_HEIGHT, [&](int y) {
        bool first = y < RIPPLE_LOGO_ROWS;
        const Lettering& l = first ? logo : word;
        int py = first ? y : y - RIPPLE_LOGO_ROWS;
        double fade;
        if (first) {
            fade = smoothstep(8, 34, py) * (1 - smoothstep(84, 104, py));
        } else {
            fade = smoothstep(WORD_BLACK_ROWS, WORD_BLACK_ROWS + 14, py) * (1 - smoothstep(80, 95, py));
        }
        for (int x = 0; x < W; ++x) {
            double cx = x + 0.5, cy = py + 0.5;
            double side = smoothstep(0, 40, cx) * (1 - smoothstep(W - 14, W + 26, cx));
            Rgb c = night(l, cx, cy, fade * side, first ? 11u : 23u);
            double a = coverage_at(l, x, py);
            if (a > 0) c = mix(c, letter_colour(l, cx, cy, !first), a);
            if (first && a >= 0.5) ramp[static_cast<size_t>(y) * W + x] = 1;
            if (!first && py < WORD_BLACK_ROWS) c = {0, 0, 0};
            img[static_cast<size_t>(y) * W + x] = {clamp01(c.x), clamp01(c.y), clamp01(c.z)};
        }
    });

    InverseMap night_map(RIPPLE_PALETTE, RIPPLE_BLUE_FIRST, RIPPLE_BLUE_LAST);
    InverseMap gold_map(RIPPLE_PALETTE, RIPPLE_GOLD_FIRST, RIPPLE_GOLD_LAST);
    std::vector<uint8_t> out = dither_floyd_steinberg(img, W, FRAME_HEIGHT, {&night_map, &gold_map}, ramp, 0.85);
    // The band fades into plain colour 0: keep pure black exact, so no dither
    // speckle marks the band's edges.
    for (size_t i = 0; i < out.size(); ++i)
        if (img[i].x + img[i].y + img[i].z < 1.5 / 255) out[i] = 0;
    return out;
}

}  // namespace sg::content
