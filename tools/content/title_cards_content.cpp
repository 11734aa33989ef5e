#include "title_cards_content.h"

#include <algorithm>
#include <cmath>

#include "color.h"
#include "noise.h"
#include "parts/title_cards.h"
#include "quantize.h"
#include "rng.h"
#include "shapes2d.h"
#include "text.h"
#include "video/palette.h"

namespace sg::content {

namespace {

constexpr double PIXEL_ASPECT = 1.2;  // a mode-13h pixel's height over its width
constexpr int SUPER = 4;              // supersampling per axis for the lettering

// A line of lettering centred on (centre_x, centre_y), as coverage per pixel.
struct Lettering {
    Coverage cov;  // SUPER x SUPER per picture pixel
    double origin_x = 0, origin_y = 0;
    double at(int px, int py) const {
        double sum = 0;
        const int bx = int(std::floor((px - origin_x) * SUPER)), by = int(std::floor((py - origin_y) * SUPER));
        for (int j = 0; j < SUPER; ++j)
            for (int i = 0; i < SUPER; ++i) sum += cov.at(bx + i, by + j);
        return sum / (SUPER * SUPER);
    }
};

Lettering set_line(const char* text, double em, double tracking, double embolden, double centre_x, double centre_y) {
    TextStyle style;
    style.em_pixels = em * SUPER;
    style.y_stretch = 1 / PIXEL_ASPECT;
    style.tracking = tracking * SUPER;
    style.embolden = embolden * SUPER;
    Lettering l;
    l.cov = render_text(LETTERING_FONT, text, style, 2 * SUPER);
    l.origin_x = centre_x - l.cov.width / (2.0 * SUPER);
    l.origin_y = centre_y - l.cov.height / (2.0 * SUPER);
    return l;
}

// The index of colour t (0..1) of the ramp first..last.
uint8_t ramp(int first, int last, double t) {
    return uint8_t(first + std::clamp(int(std::floor(clamp01(t) * (last - first) + 0.5)), 0, last - first));
}

}  // namespace

std::vector<uint8_t> make_title_strip() {
    std::vector<uint8_t> out(TITLE_STRIP_BYTES);
    const Lettering title = set_line("SANDS OF TIME", 31, 2, 0.5, 160, 38);
    const Lettering subtitle = set_line("the hourglass remembers every hour", 13, 1, 0.2, 160, 84);
    for (int y = 0; y < TITLE_STRIP_ROWS; ++y)
        for (int x = 0; x < TITLE_STRIP_WIDTH; ++x) {
            const double d = bayer16(x, y) - 0.5;
            uint8_t c;
            if (y >= TITLE_SUBTITLE_FIRST_ROW) {
                // The subtitle: grey lettering on the ramp's darkest colour.
                c = ramp(TITLE_SUBTITLE_FIRST_COLOUR, TITLE_SUBTITLE_LAST_COLOUR, subtitle.at(x, y) + 0.07 * d);
            } else {
                // The band: lapis in the middle, night towards its edges, a
                // faint sand haze drifting through; thin gold rules.
                const double v = (y - 36.0) / 37.0;
                const double haze = 0.12 * fbm({x / 40.0, y / 14.0}, 211u, 4);
                double band = std::clamp(1.0 - v * v * 1.1 + haze, 0.0, 1.0) * (1 - std::fabs(x - 160.0) / 600.0);
                c = ramp(TITLE_BAND_FIRST, TITLE_BAND_LAST, band + 0.06 * d);
                if (y == 5 || y == 69) {
                    const double fade = 1 - smoothstep(110, 160, std::fabs(x - 160.0));
                    if (fade > 0.05) c = ramp(TITLE_GOLD_FIRST, TITLE_GOLD_LAST, 0.35 + 0.45 * fade + 0.06 * d);
                }
                // A drop shadow: the lettering itself, two pixels down and right.
                const double sh = title.at(x - 2, y - 2), ink = title.at(x, y);
                if (sh > 0.3 && ink < 0.5) c = ramp(TITLE_BAND_FIRST, TITLE_BAND_LAST, 0.05 + 0.06 * d);
                if (ink > 0.08) {
                    // Gold lit from above: brighter at the top of the letters.
                    const double light = 0.95 - 0.55 * (y - 20.0) / 38.0;
                    c = ramp(TITLE_GOLD_FIRST, TITLE_GOLD_LAST, ink * light + 0.05 * d);
                }
            }
            out[size_t(y) * TITLE_STRIP_WIDTH + size_t(x)] = c;
        }
    return out;
}

std::vector<uint8_t> make_title_picture() {
    constexpr int W = FRAME_WIDTH, H = FRAME_HEIGHT;
    const InverseMap sky(TITLE_PICTURE_PALETTE, 0, 95), sand(TITLE_PICTURE_PALETTE, 96, 175),
        gilt(TITLE_PICTURE_PALETTE, 176, 223), light(TITLE_PICTURE_PALETTE, 224, 255);
    const std::vector<const InverseMap*> maps = {&sky, &sand, &gilt, &light};
    std::vector<Rgb> srgb(size_t(W) * H);
    std::vector<uint8_t> which(size_t(W) * H);
    const Lettering words = set_line("THE DESERT OF HOURS", 22, 2, 0.3, 160, 22);
    // Dune crests: two layers of ridges, the near one lower.
    auto far_crest = [](double x) { return 128 + 10 * std::sin(x / 37.0 + 0.6) + 6 * fbm({x / 60.0, 0.5}, 301u, 4); };
    auto near_crest = [](double x) { return 150 + 14 * std::sin(x / 53.0 + 2.0) + 8 * fbm({x / 45.0, 3.5}, 307u, 4); };
    // The hourglass, in pixels: centre (160, 118), 1.2 taller per row.
    auto hourglass = [](double x, double y, int& part) {
        const Vec2 p{x - 160, (y - 112) * PIXEL_ASPECT};
        part = -1;
        const double caps = std::min(sd2_box(p, {0, -62}, {34, 5}, 2), sd2_box(p, {0, 62}, {34, 5}, 2));
        const double posts = std::min(sd2_segment(p, {-29, -58}, {-29, 58}, 2.5), sd2_segment(p, {29, -58}, {29, 58}, 2.5));
        if (std::min(caps, posts) < 0) {
            part = 0;
            return;
        }
        // The glass: two bulbs meeting in a narrow waist.
        const double half = 4 + 20 * std::pow(std::fabs(p.y) / 57.0, 0.8) * (1 - std::pow(std::fabs(p.y) / 57.0, 6));
        if (std::fabs(p.y) < 57 && std::fabs(p.x) < half) {
            // Sand: a heap in the lower bulb, the rest of the upper one, a thread between.
            const bool heap = p.y > 57 - 22 + std::fabs(p.x) * 0.7;
            const bool top = p.y < 0 && p.y > -30 + std::fabs(p.x) * 0.2;
            const bool thread = std::fabs(p.x) < 1.0 && p.y > -3;
            part = (heap || top || thread) ? 1 : 2;
        }
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t at = size_t(y) * W + size_t(x);
            Rgb c;
            uint8_t m = 0;
            const double fc = far_crest(x), nc = near_crest(x);
            if (y < fc) {
                // The sky: night above, lapis towards the horizon, stars.
                const double t = double(y) / 130.0;
                c = mix(Rgb{0.0, 0.0, 0.02}, Rgb{0.17, 0.31, 0.62}, t * t);
                const int cx = x / 6, cy = y / 6;
                const uint32_t h = hash3(cx, cy, 0, 97u);
                const double sx = cx * 6 + 6 * hash_unit(hash_u32(h)), sy = cy * 6 + 6 * hash_unit(hash_u32(h ^ 7u));
                const double bright = std::pow(hash_unit(h), 10);
                const double dd = (x + 0.5 - sx) * (x + 0.5 - sx) + (y + 0.5 - sy) * (y + 0.5 - sy) * PIXEL_ASPECT * PIXEL_ASPECT;
                if (dd < 0.7 && bright > 0.02) {
                    c = mix(c, Rgb{1.0, 0.98, 0.9}, std::min(1.0, bright * 4));
                    m = 3;
                }
            } else {
                // The dunes, lit by a low moon from the left: the far dunes
                // dimmer, the slopes darker away from their crests.
                const bool near = y >= nc;
                const double crest = near ? nc : fc;
                const double depth = (y - crest) / (near ? 50.0 : 22.0);
                const double slope = 0.5 + 0.5 * std::cos(x / (near ? 53.0 : 37.0) + (near ? 2.0 : 0.6) + 0.9);
                const double ripple = 0.08 * std::sin((x * 0.9 + y * 2.6) / 3.0 + 3 * fbm({x / 30.0, y / 10.0}, 313u, 3));
                double lit = (near ? 0.9 : 0.55) * (0.35 + 0.65 * slope) * (1 - 0.5 * clamp01(depth)) + ripple;
                c = mix(Rgb{0.10, 0.05, 0.03}, Rgb{0.96, 0.74, 0.40}, clamp01(lit));
                m = 1;
            }
            int part = -1;
            hourglass(x, y, part);
            if (part == 0) {
                const double shade = 0.45 + 0.55 * clamp01(0.5 + (160.0 - x) / 70.0);
                c = mix(Rgb{0.2, 0.1, 0.0}, Rgb{1.0, 0.84, 0.45}, shade);
                m = 2;
            } else if (part == 1) {
                c = Rgb{0.82, 0.60, 0.30} * (0.7 + 0.3 * clamp01((170.0 - x) / 20.0));
                m = 1;
            } else if (part == 2) {
                // Glass: the sky seen through it, a glint on the left.
                c = mix(c, Rgb{0.45, 0.55, 0.75}, 0.3);
                if (std::fabs(x - 148.0) < 1.5) c = Rgb{0.9, 0.95, 1.0};
                m = 3;
            }
            const double ink = words.at(x, y);
            if (ink > 0.1) {
                c = mix(c, Rgb{1.0, 0.86, 0.50}, ink);
                m = 2;
            }
            srgb[at] = c;
            which[at] = m;
        }
    return dither_floyd_steinberg(srgb, W, H, maps, which, 0.7);
}

}  // namespace sg::content
