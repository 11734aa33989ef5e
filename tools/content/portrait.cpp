#include "portrait.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>

#include "color.h"
#include "mixtable.h"
#include "noise.h"
#include "parallel.h"
#include "parts/swirl_portrait.h"
#include "quantize.h"
#include "raymarch.h"

namespace sg::content {

namespace {

// World units: the bust faces +z, y up, the camera on the z axis. The 640x480
// picture has square pixels; a 320x200 pixel covers 2 x 2.4 of them, so the
// same render, averaged, is the 320x200 portrait, and the rings' centre
// (160, 99) is the picture's (320, 238.8).
constexpr int W = 640, H = 480;
constexpr int SS = 2;  // samples per pixel and axis
constexpr double CAMERA_Z = 11;
constexpr double HALF_HEIGHT_AT_BUST = 1.95;  // world units from the centre row to the top edge
constexpr double CENTRE_ROW = 99.5 * 2.4;      // the rings' centre on the picture

enum Material : uint8_t { NIGHT, STONE, GOLD, LAPIS };

struct Hit {
    double d;
    Material material;
};

double mirror_x(double x) { return std::fabs(x); }

// The bust without its headdress: face, neck and shoulders, in stone.
double sd_head(Vec3 p) {
    Vec3 q{mirror_x(p.x), p.y, p.z};
    double d = sd_ellipsoid(p - Vec3{0, 0.30, -0.12}, {0.74, 0.92, 0.84});               // cranium
    d = smin(d, sd_ellipsoid(p - Vec3{0, -0.42, 0.10}, {0.54, 0.52, 0.58}), 0.35);       // jaw
    d = smin(d, sd_sphere(p - Vec3{0, -0.86, 0.36}, 0.21), 0.22);                        // chin
    d = smin(d, sd_ellipsoid(q - Vec3{0.40, -0.06, 0.42}, {0.24, 0.17, 0.22}), 0.18);    // cheekbones
    d = smin(d, sd_capsule(q, {0.05, 0.30, 0.66}, {0.44, 0.27, 0.56}, 0.085), 0.14);     // brow ridge
    d = smax(d, -sd_sphere(q - Vec3{0.29, 0.12, 0.78}, 0.15), 0.08);                     // eye sockets
    d = smin(d, sd_sphere(q - Vec3{0.29, 0.11, 0.60}, 0.14), 0.03);                      // eyes
    d = smin(d, sd_ellipsoid(q - Vec3{0.29, 0.17, 0.63}, {0.16, 0.06, 0.13}), 0.03);     // upper lids
    d = smin(d, sd_capsule(p, {0, 0.22, 0.80}, {0, -0.17, 0.97}, 0.065), 0.08);          // nose bridge
    d = smin(d, sd_sphere(p - Vec3{0, -0.20, 0.90}, 0.10), 0.07);                        // nose tip
    d = smin(d, sd_sphere(q - Vec3{0.085, -0.24, 0.84}, 0.075), 0.05);                   // nostrils
    // Lips: the upper one with its M, the lower fuller, a groove between.
    double upper = sd_ellipsoid(q - Vec3{0.09, -0.42, 0.80}, {0.13, 0.055, 0.08});
    upper = smin(upper, sd_ellipsoid(p - Vec3{0, -0.425, 0.82}, {0.07, 0.05, 0.07}), 0.04);
    d = smin(d, upper, 0.05);
    d = smin(d, sd_ellipsoid(p - Vec3{0, -0.53, 0.78}, {0.17, 0.06, 0.085}), 0.05);
    d = smax(d, -sd_capsule(p, {-0.19, -0.475, 0.86}, {0.19, -0.475, 0.86}, 0.012), 0.02);
    d = smin(d, sd_cylinder(p - Vec3{0, -1.25, -0.12}, 0.42, 0.6), 0.25);                // neck
    d = smin(d, sd_ellipsoid(p - Vec3{0, -2.15, -0.25}, {1.75, 0.62, 0.75}), 0.35);      // shoulders
    return d;
}

// The headdress: a cap over the cranium from the brow up, and two lappets
// falling beside the face onto the chest; the broad collar on the shoulders.
double sd_headdress(Vec3 p) {
    Vec3 q{mirror_x(p.x), p.y, p.z};
    double cap = sd_ellipsoid(p - Vec3{0, 0.42, -0.16}, {0.86, 1.0, 0.94});
    cap = smax(cap, -(p.y - 0.30 + 0.10 * p.z), 0.05);                                   // open below the brow
    cap = smax(cap, -sd_ellipsoid(p - Vec3{0, 0.0, 0.40}, {0.62, 0.45, 0.7}), 0.04);     // round the face
    // The lappets flare towards the bottom.
    double flare = std::clamp((0.35 - p.y) / 1.6, 0.0, 1.0);
    double lap = sd_round_box(q - Vec3{0.70 + 0.22 * flare, -0.55, 0.02}, {0.14 + 0.05 * flare, 0.95, 0.20}, 0.06);
    double d = smin(cap, lap, 0.25);
    d = smax(d, -(p.y + 1.55), 0.05);  // cut where they meet the collar
    return d;
}

double sd_collar(Vec3 p) {
    double disc = sd_ellipsoid(p - Vec3{0, -1.72, 0.0}, {1.35, 0.32, 0.85});
    return smax(disc, -sd_cylinder(p - Vec3{0, -1.5, -0.12}, 0.40, 0.6), 0.05);
}

Hit scene(Vec3 p) {
    double head = sd_head(p), dress = sd_headdress(p), collar = sd_collar(p);
    // Light weathering of the stone.
    head += 0.006 * fbm3(p * 9.0, 71u, 3);
    Hit h{head, STONE};
    if (dress < h.d) h = {dress, GOLD};
    if (collar < h.d) h = {collar, GOLD};
    return h;
}

double scene_distance(Vec3 p) {
    return std::min({sd_head(p) + 0.006 * fbm3(p * 9.0, 71u, 3), sd_headdress(p), sd_collar(p)});
}

// The headdress's stripes run round it (bands in y), the collar's in rings.
Material stripe_material(Vec3 p) {
    if (sd_collar(p) < std::min(sd_headdress(p), sd_head(p)) + 1e-3) {
        double r = std::sqrt(p.x * p.x / (1.35 * 1.35) + p.z * p.z / (0.85 * 0.85));
        return std::fmod(r * 5.0, 1.0) < 0.5 ? LAPIS : GOLD;
    }
    double band = p.y * 4.2 + 0.4 * p.z;
    return std::fmod(band + 100.0, 1.0) < 0.55 ? GOLD : LAPIS;
}

const Vec3 KEY_DIR = normalize(Vec3{-0.38, 0.45, 0.81});
const Rgb KEY{1.30, 0.92, 0.55};
const Rgb FILL{0.10, 0.11, 0.22};
const Vec3 FILL_DIR = normalize(Vec3{0.7, 0.1, 0.7});

struct Sample {
    Rgb linear;
    Material material;
};

Rgb background(double px, double py) {
    // A dark night backdrop, a little lighter behind the head.
    double dx = (px - W / 2.0) / W, dy = (py - CENTRE_ROW) / H;
    double glow = std::exp(-(dx * dx + dy * dy) * 5.0);
    double grain = 0.5 + 0.5 * fbm({px / 90.0, py / 90.0}, 13u, 4);
    return Rgb{0.0008, 0.0015, 0.006} * (0.6 + 0.4 * grain) + Rgb{0.002, 0.004, 0.016} * glow;
}

Sample trace(double px, double py) {
    const double s = HALF_HEIGHT_AT_BUST / CAMERA_Z / CENTRE_ROW;
    const Vec3 o{0, 0, CAMERA_Z};
    const Vec3 d = normalize(Vec3{(px - W / 2.0) * s, -(py - CENTRE_ROW) * s, -1});
    MarchSettings ms;
    ms.max_distance = 20;
    ms.epsilon = 2e-4;
    const double t = march(scene_distance, o, d, ms, 7.0);
    if (t < 0) return {background(px, py), NIGHT};
    const Vec3 p = o + d * t;
    const Vec3 n = sdf_normal(scene_distance, p, 5e-4);
    Hit h = scene(p);
    Material mat = h.material == STONE ? STONE : stripe_material(p);
    Rgb albedo;
    double shine = 0;
    if (mat == STONE) {
        double grain = fbm3(p * 6.0, 5u, 4);
        albedo = srgb_to_linear(Rgb{0.80, 0.64, 0.45}) * (0.85 + 0.20 * grain);
    } else if (mat == GOLD) {
        albedo = srgb_to_linear(Rgb{0.92, 0.66, 0.22});
        shine = 0.8;
    } else {
        albedo = srgb_to_linear(Rgb{0.14, 0.26, 0.66});
        shine = 0.25;
    }
    const double lambert = std::max(0.0, dot(n, KEY_DIR));
    const double shadow = lambert > 0 ? soft_shadow(scene_distance, p + n * 2e-3, KEY_DIR, 0.01, 4.0, 5) : 0.0;
    const double ao = ambient_occlusion(scene_distance, p, n, 0.6);
    const double fill = std::max(0.0, dot(n, FILL_DIR)) * 0.8 + 0.2;
    Rgb c = albedo * (KEY * (lambert * shadow) + FILL * (fill * ao) + Rgb{0.02, 0.02, 0.03} * ao);
    if (shine > 0) {
        const Vec3 hv = normalize(KEY_DIR - d);
        c = c + KEY * (std::pow(std::max(0.0, dot(n, hv)), 30) * shine * shadow) * albedo;
    }
    return {c, mat};
}

Rgb tone_map(Rgb c) {
    auto f = [](double v) { return v / (1 + 0.6 * v); };
    return linear_to_srgb(Rgb{clamp01(f(c.x) * 1.5), clamp01(f(c.y) * 1.5), clamp01(f(c.z) * 1.5)});
}

struct Render {
    std::vector<Rgb> srgb;  // W x H
    std::vector<Material> material;
};

// A Kuwahara filter of radius r: each pixel takes the mean of whichever of
// its four overlapping (r + 1)^2 quadrants varies least in lightness, which
// flattens the render into brush-like patches while keeping its edges.
std::vector<Rgb> kuwahara(const std::vector<Rgb>& in, int w, int h, int r) {
    std::vector<Rgb> out(in.size());
    parallel_for(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            double best = 1e30;
            Rgb pick = in[size_t(y) * size_t(w) + size_t(x)];
            for (int qy = 0; qy < 2; ++qy)
                for (int qx = 0; qx < 2; ++qx) {
                    Rgb sum{};
                    double l1 = 0, l2 = 0;
                    int n = 0;
                    for (int j = 0; j <= r; ++j)
                        for (int i = 0; i <= r; ++i) {
                            int sx = std::clamp(x + (qx ? i : -i), 0, w - 1);
                            int sy = std::clamp(y + (qy ? j : -j), 0, h - 1);
                            const Rgb& c = in[size_t(sy) * size_t(w) + size_t(sx)];
                            double l = 0.3 * c.x + 0.59 * c.y + 0.11 * c.z;
                            sum += c;
                            l1 += l;
                            l2 += l * l;
                            ++n;
                        }
                    double var = l2 / n - (l1 / n) * (l1 / n);
                    if (var < best) {
                        best = var;
                        pick = sum / double(n);
                    }
                }
            out[size_t(y) * size_t(w) + size_t(x)] = pick;
        }
    });
    return out;
}

const Render& portrait_render() {
    static const Render render = [] {
        Render r;
        r.srgb.resize(size_t(W) * H);
        r.material.resize(size_t(W) * H);
        parallel_for(H, [&](int y) {
            for (int x = 0; x < W; ++x) {
                Rgb sum{};
                int counts[4] = {0, 0, 0, 0};
                for (int j = 0; j < SS; ++j)
                    for (int i = 0; i < SS; ++i) {
                        Sample s = trace(x + (i + 0.5) / SS, y + (j + 0.5) / SS);
                        sum += s.linear;
                        ++counts[s.material];
                    }
                size_t at = size_t(y) * W + size_t(x);
                r.srgb[at] = tone_map(sum / double(SS * SS));
                r.material[at] = Material(std::max_element(counts, counts + 4) - counts);
            }
        });
        r.srgb = kuwahara(r.srgb, W, H, 2);
        return r;
    }();
    return render;
}

// One inverse map per ramp, so that each material keeps to its own colours.
struct RampMaps {
    InverseMap night{SWIRL_RING_PALETTE, PORTRAIT_NIGHT_FIRST, PORTRAIT_STONE_FIRST - 1};
    InverseMap stone{SWIRL_RING_PALETTE, PORTRAIT_STONE_FIRST, PORTRAIT_GOLD_FIRST - 1};
    InverseMap gold{SWIRL_RING_PALETTE, PORTRAIT_GOLD_FIRST, PORTRAIT_LAPIS_FIRST - 1};
    InverseMap lapis{SWIRL_RING_PALETTE, PORTRAIT_LAPIS_FIRST, 255};
    std::vector<const InverseMap*> list() const { return {&night, &stone, &gold, &lapis}; }
};

}  // namespace

std::vector<uint8_t> make_portrait_picture() {
    const Render& r = portrait_render();
    const RampMaps maps;
    std::vector<uint8_t> which(r.material.begin(), r.material.end());
    return dither_floyd_steinberg(r.srgb, W, H, maps.list(), which, 0.8);
}

std::vector<uint8_t> make_portrait_frame() {
    const Render& r = portrait_render();
    const RampMaps maps;
    const auto list = maps.list();
    std::vector<uint8_t> frame(static_cast<size_t>(FRAME_BYTES), 0);
    // Each 320x200 pixel averages its 2 x 2.4 patch of the picture.
    for (int y = 0; y < FRAME_HEIGHT; ++y)
        for (int x = 0; x < FRAME_WIDTH; ++x) {
            Rgb sum{};
            double weight = 0;
            int counts[4] = {0, 0, 0, 0};
            const double y0 = y * 2.4, y1 = y0 + 2.4;
            for (int sy = int(y0); sy < int(std::ceil(y1)) && sy < H; ++sy) {
                const double cover = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
                for (int sx = 2 * x; sx < 2 * x + 2; ++sx) {
                    const size_t at = size_t(sy) * W + size_t(sx);
                    sum += r.srgb[at] * cover;
                    weight += cover;
                    ++counts[r.material[at]];
                }
            }
            const Rgb c = sum / weight;
            // Positional dither at about half a ramp step: the frame goes
            // through the mix table.
            const double t = (bayer16(x, y) - 0.5) * 0.018;
            const int m = int(std::max_element(counts, counts + 4) - counts);
            frame[size_t(y) * FRAME_WIDTH + size_t(x)] = list[size_t(m)]->lookup({c.x + t, c.y + t, c.z + t});
        }
    return frame;
}

namespace {

using Loop = std::vector<std::array<int, 2>>;

// Ring r before any cut, as (dx, dy) from the centre, clockwise from the top
// row's leftmost pixel: the boundary pixels (those with a neighbour outside,
// diagonals included) of the disc of radius `radius`, which form a
// 4-connected loop; for radius r + 1/2 it has exactly 8r points.
Loop full_ring(int r, double radius) {
    if (r == 0) return {{{0, 0}}};
    const int top = int(std::floor(radius));
    const double r2 = radius * radius;
    auto inside = [r2](int dx, int dy) { return double(dx * dx + dy * dy) <= r2; };
    auto boundary = [&](int dx, int dy) {
        if (!inside(dx, dy)) return false;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i)
                if (!inside(dx + i, dy + j)) return true;
        return false;
    };
    // Walk the loop clockwise from the top row's leftmost pixel.
    std::vector<std::array<int, 2>> loop;
    int sx = 0;
    while (inside(sx - 1, -top)) --sx;
    std::array<int, 2> at{sx, -top}, prev{sx - 1, -top};
    do {
        loop.push_back(at);
        const std::array<int, 2> steps[4] = {{{1, 0}}, {{0, 1}}, {{-1, 0}}, {{0, -1}}};
        // Keep the outside on the left: try turning left first.
        int heading = 0;
        for (int k = 0; k < 4; ++k)
            if (at[0] - prev[0] == steps[k][0] && at[1] - prev[1] == steps[k][1]) heading = k;
        bool moved = false;
        for (int turn : {3, 0, 1, 2}) {
            const auto& s = steps[(heading + turn) % 4];
            const std::array<int, 2> next{at[0] + s[0], at[1] + s[1]};
            if (boundary(next[0], next[1]) && (loop.size() < 2 || next != loop[loop.size() - 2] || turn == 2)) {
                prev = at;
                at = next;
                moved = true;
                break;
            }
        }
        if (!moved || loop.size() > size_t(16 * r)) throw std::runtime_error("ring walk lost its way");
    } while (at != loop.front());
    return loop;
}

uint16_t ring_offset(const std::array<int, 2>& p) {
    return uint16_t((RING_CENTRE_Y + p[1]) * FRAME_WIDTH + RING_CENTRE_X + p[0]);
}

// Reroutes short stretches of the rings onto pixels no ring covers and at
// most `reach` from the centre, until the rings cover RING_DISTINCT_PIXELS
// or no stretch can be rerouted; returns the pixels covered. A stretch of
// one to three points between two points that stay is replaced by another
// path of as many neighbouring pixels between them, each at most one pixel
// from its ring's radius, within the offsets' bounds and not elsewhere on
// its ring, when that covers more pixels in all; the pixels on the bounds
// stay covered. Rings are visited outermost first, each from its first
// point, so the result is the same every time.
int fill_holes(std::vector<Loop>& loops, std::vector<int>& cover, double reach) {
    using Pixel = std::array<int, 2>;
    int distinct = 0;
    for (int c : cover) distinct += c > 0;
    auto offset_of = [](const Pixel& p) { return (RING_CENTRE_Y + p[1]) * FRAME_WIDTH + RING_CENTRE_X + p[0]; };
    auto next_to = [](const Pixel& a, const Pixel& b) {
        return std::max(std::abs(a[0] - b[0]), std::abs(a[1] - b[1])) == 1;
    };
    std::vector<uint8_t> on_ring(FRAME_BYTES, 0);
    for (bool moved = true; moved && distinct < RING_DISTINCT_PIXELS;) {
        moved = false;
        for (int r = RING_COUNT - 1; r > 0 && distinct < RING_DISTINCT_PIXELS; --r) {
            Loop& loop = loops[size_t(r)];
            const size_t n = loop.size();
            for (const Pixel& p : loop) on_ring[size_t(offset_of(p))] = 1;
            auto allowed = [&](const Pixel& q) {
                const int at = offset_of(q);
                const double d = std::hypot(q[0], q[1]);
                return at >= RING_OFFSET_LOWEST && at <= RING_OFFSET_HIGHEST && on_ring[size_t(at)] == 0 &&
                       std::fabs(d - r) <= 1.0 && d <= reach;
            };
            for (size_t length = 1; length <= 3 && n >= length + 3; ++length)
                for (size_t k = 0; k < n && distinct < RING_DISTINCT_PIXELS; ++k) {
                    const Pixel before = loop[(k + n - 1) % n], after = loop[(k + length) % n];
                    // Take the stretch off the ring; what stays covered without it.
                    int lost = 0;
                    bool pinned = false;
                    for (size_t i = 0; i < length; ++i) {
                        const int at = offset_of(loop[(k + i) % n]);
                        pinned |= at == RING_OFFSET_LOWEST || at == RING_OFFSET_HIGHEST;
                        lost += --cover[size_t(at)] == 0;
                        on_ring[size_t(at)] = 0;
                    }
                    // The best detour by depth-first search: the most pixels
                    // newly covered, the first found on a tie.
                    std::array<Pixel, 3> path{}, best{};
                    int best_gain = pinned ? 1 << 20 : lost;  // a detour must cover more than the stretch did
                    bool found = false;
                    auto search = [&](auto&& self, size_t depth, const Pixel& from, int gain) -> void {
                        if (depth >= path.size()) return;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) {
                                const Pixel q{from[0] + dx, from[1] + dy};
                                if ((dx == 0 && dy == 0) || !allowed(q) || q == before || q == after) continue;
                                bool repeated = false;
                                for (size_t i = 0; i < depth; ++i) repeated |= path[i] == q;
                                if (repeated) continue;
                                path[depth] = q;
                                const int g = gain + (cover[size_t(offset_of(q))] == 0);
                                if (depth + 1 < length) {
                                    self(self, depth + 1, q, g);
                                } else if (next_to(q, after) && g > best_gain) {
                                    best_gain = g;
                                    best = path;
                                    found = true;
                                }
                            }
                    };
                    search(search, 0, before, 0);
                    if (found) {
                        distinct += best_gain - lost;
                        moved = true;
                    } else {
                        for (size_t i = 0; i < length; ++i) best[i] = loop[(k + i) % n];
                    }
                    for (size_t i = 0; i < length; ++i) {
                        loop[(k + i) % n] = best[i];
                        const int at = offset_of(best[i]);
                        ++cover[size_t(at)];
                        on_ring[size_t(at)] = 1;
                    }
                }
            for (const Pixel& p : loop) on_ring[size_t(offset_of(p))] = 0;
        }
    }
    return distinct;
}

}  // namespace

std::vector<uint16_t> ring_point_offsets() {
    std::vector<Loop> loops;
    std::vector<int> cover(FRAME_BYTES, 0);  // how many rings pass through each pixel
    for (int r = 0; r < RING_COUNT; ++r) {
        // The last ring but one reaches out to radius r + 1, so that the
        // outermost ring may leave the pixels up to there for pixels beyond
        // the disc of radius 93.5.
        loops.push_back(full_ring(r, r == RING_COUNT - 2 ? r + 1.0 : r + 0.5));
        for (const auto& p : loops.back()) ++cover[ring_offset(p)];
    }
    for (int r = 0; r < RING_COUNT; ++r) {
        const Loop& loop = loops[size_t(r)];
        const int want = RING_COUNTS[r];
        // Cut corners down to the wanted count: where the loop turns at a
        // pixel, its neighbours are diagonal and the pixel can go. Corners
        // another ring also passes through go first, then inner corners,
        // then any; spread evenly, never two side by side.
        int cut = int(loop.size()) - want;
        std::vector<bool> removed(loop.size(), false);
        auto removable = [&](size_t k) {
            const size_t n = loop.size();
            const size_t a = (k + n - 1) % n, b = (k + 1) % n;
            if (removed[a] || removed[b] || removed[k]) return false;
            return std::abs(loop[a][0] - loop[b][0]) == 1 && std::abs(loop[a][1] - loop[b][1]) == 1;
        };
        auto dist2 = [&](size_t k) { return loop[k][0] * loop[k][0] + loop[k][1] * loop[k][1]; };
        for (int pass = 0; pass < 3 && cut > 0; ++pass) {
            std::vector<size_t> candidates;
            for (size_t k = 0; k < loop.size(); ++k) {
                const size_t n = loop.size();
                const bool inner = dist2(k) < dist2((k + n - 1) % n) && dist2(k) < dist2((k + 1) % n);
                const bool shared = cover[ring_offset(loop[k])] > 1;
                if (removable(k) && (pass == 2 || (pass == 1 && inner) || shared)) candidates.push_back(k);
            }
            const size_t c = candidates.size();
            const int wanted = cut;
            for (int j = 0; j < wanted && c > 0; ++j) {
                // The first free candidate from an even spacing of the cuts.
                const size_t start = size_t(double(j) * double(c) / double(wanted));
                for (size_t e = 0; e < c; ++e) {
                    const size_t k = candidates[(start + e) % c];
                    if (removable(k)) {
                        removed[k] = true;
                        --cover[ring_offset(loop[k])];
                        --cut;
                        break;
                    }
                }
            }
        }
        if (cut != 0) throw std::runtime_error("ring " + std::to_string(r) + " cannot lose enough corners");
        Loop kept;
        for (size_t k = 0; k < loop.size(); ++k)
            if (!removed[k]) kept.push_back(loop[k]);
        loops[size_t(r)] = kept;
    }
    // First the holes in the disc of radius 93.5, then pixels beyond it.
    fill_holes(loops, cover, RING_COUNT - 0.5);
    const int distinct = fill_holes(loops, cover, RING_COUNT);
    if (distinct != RING_DISTINCT_PIXELS)
        throw std::runtime_error("the rings cover " + std::to_string(distinct) + " pixels");
    std::vector<uint16_t> out;
    out.reserve(RING_POINTS);
    for (const Loop& loop : loops)
        for (const auto& p : loop) out.push_back(ring_offset(p));
    if (out.size() != RING_POINTS) throw std::runtime_error("the rings are not 32,401 points");
    return out;
}

std::vector<uint8_t> make_ring_points() {
    std::vector<uint8_t> out;
    for (uint16_t o : ring_point_offsets()) {
        out.push_back(uint8_t(o));
        out.push_back(uint8_t(o >> 8));
    }
    return out;
}

std::vector<uint8_t> make_ring_colours() {
    const std::vector<uint8_t> frame = make_portrait_frame();
    std::vector<uint8_t> out;
    for (uint16_t o : ring_point_offsets()) {
        out.push_back(frame[o]);
        out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> make_swirl_mix_table() { return make_mix_table(SWIRL_RING_PALETTE, MixSpace::gamma); }

}  // namespace sg::content
