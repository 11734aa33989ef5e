#include "noise.h"

#include <cmath>

#include "rng.h"

namespace sg::content {

namespace {

double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

int wrap(int i, int period) {
    if (period <= 0) return i;
    int r = i % period;
    return r < 0 ? r + period : r;
}

// Gradients from the hash bits directly: components uniform in [-1, 1).
// Not unit length, which only changes the amplitude statistics a little and
// keeps trigonometry out of the inner loops.
Vec2 gradient2(int x, int y, uint32_t seed) {
    uint32_t h = hash3(x, y, 0, seed);
    return {(h & 0xffffu) / 32768.0 - 1, (h >> 16) / 32768.0 - 1};
}

Vec3 gradient3(int x, int y, int z, uint32_t seed) {
    uint32_t h = hash3(x, y, z, seed);
    return {(h & 0x7ffu) / 1024.0 - 1, ((h >> 11) & 0x7ffu) / 1024.0 - 1, (h >> 22) / 512.0 - 1};
}

}  // namespace

double value_noise(Vec2 p, uint32_t seed, int period) {
    int x0 = static_cast<int>(std::floor(p.x)), y0 = static_cast<int>(std::floor(p.y));
    double fx = fade(p.x - x0), fy = fade(p.y - y0);
    auto v = [&](int x, int y) { return hash_unit(hash3(wrap(x, period), wrap(y, period), 0, seed)); };
    return mix(mix(v(x0, y0), v(x0 + 1, y0), fx), mix(v(x0, y0 + 1), v(x0 + 1, y0 + 1), fx), fy);
}

double gradient_noise(Vec2 p, uint32_t seed, int period) { return gradient_noise(p, seed, period, period); }

double gradient_noise(Vec2 p, uint32_t seed, int period_x, int period_y) {
    int x0 = static_cast<int>(std::floor(p.x)), y0 = static_cast<int>(std::floor(p.y));
    double dx = p.x - x0, dy = p.y - y0;
    auto g = [&](int ix, int iy, double ox, double oy) {
        Vec2 gr = gradient2(wrap(x0 + ix, period_x), wrap(y0 + iy, period_y), seed);
        return gr.x * (dx - ox) + gr.y * (dy - oy);
    };
    double fx = fade(dx), fy = fade(dy);
    double v = mix(mix(g(0, 0, 0, 0), g(1, 0, 1, 0), fx), mix(g(0, 1, 0, 1), g(1, 1, 1, 1), fx), fy);
    return v * 1.41421356;
}

double gradient_noise3(Vec3 p, uint32_t seed) {
    int x0 = static_cast<int>(std::floor(p.x)), y0 = static_cast<int>(std::floor(p.y)),
        z0 = static_cast<int>(std::floor(p.z));
    double dx = p.x - x0, dy = p.y - y0, dz = p.z - z0;
    auto g = [&](int ix, int iy, int iz) {
        Vec3 gr = gradient3(x0 + ix, y0 + iy, z0 + iz, seed);
        return gr.x * (dx - ix) + gr.y * (dy - iy) + gr.z * (dz - iz);
    };
    double fx = fade(dx), fy = fade(dy), fz = fade(dz);
    double a = mix(mix(g(0, 0, 0), g(1, 0, 0), fx), mix(g(0, 1, 0), g(1, 1, 0), fx), fy);
    double b = mix(mix(g(0, 0, 1), g(1, 0, 1), fx), mix(g(0, 1, 1), g(1, 1, 1), fx), fy);
    return mix(a, b, fz) * 1.5;
}

double fbm(Vec2 p, uint32_t seed, int octaves, double gain, int period) {
    return fbm(p, seed, octaves, gain, period, period);
}

double fbm(Vec2 p, uint32_t seed, int octaves, double gain, int period_x, int period_y) {
    double sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * gradient_noise(p, seed + static_cast<uint32_t>(o) * 7919u, period_x, period_y);
        norm += amp;
        amp *= gain;
        p = p * 2.0;
        if (period_x > 0) period_x *= 2;
        if (period_y > 0) period_y *= 2;
    }
    return sum / norm;
}

double fbm3(Vec3 p, uint32_t seed, int octaves, double gain) {
    double sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * gradient_noise3(p, seed + static_cast<uint32_t>(o) * 7919u);
        norm += amp;
        amp *= gain;
        p = p * 2.0;
    }
    return sum / norm;
}

double warped_fbm(Vec2 p, uint32_t seed, int octaves, double amount, int period) {
    Vec2 q{fbm(p, seed + 101u, octaves, 0.5, period), fbm(p + Vec2{5.2, 1.3}, seed + 202u, octaves, 0.5, period)};
    return fbm(p + q * amount, seed, octaves, 0.5, period);
}

Worley worley(Vec2 p, uint32_t seed, double jitter, int period) { return worley(p, seed, jitter, period, period); }

Worley worley(Vec2 p, uint32_t seed, double jitter, int period_x, int period_y) {
    int cx = static_cast<int>(std::floor(p.x)), cy = static_cast<int>(std::floor(p.y));
    auto feature = [&](int x, int y) {
        uint32_t h = hash3(wrap(x, period_x), wrap(y, period_y), 1, seed);
        double ox = 0.5 + (hash_unit(h) - 0.5) * jitter;
        double oy = 0.5 + (hash_unit(hash_u32(h)) - 0.5) * jitter;
        return std::pair<Vec2, uint32_t>{Vec2{x + ox, y + oy}, h};
    };
    Worley w;
    w.f1 = w.f2 = 1e30;
    Vec2 nearest{};
    int nx = 0, ny = 0;
    for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x) {
            auto [f, h] = feature(x, y);
            double d = length(f - p);
            if (d < w.f1) {
                w.f2 = w.f1;
                w.f1 = d;
                nearest = f;
                w.cell = h;
                nx = x;
                ny = y;
            } else if (d < w.f2) {
                w.f2 = d;
            }
        }
    // Border distance: to the bisector between the nearest and each other point.
    w.border = 1e30;
    for (int y = ny - 2; y <= ny + 2; ++y)
        for (int x = nx - 2; x <= nx + 2; ++x) {
            if (x == nx && y == ny) continue;
            Vec2 f = feature(x, y).first;
            Vec2 mid = (nearest + f) * 0.5;
            Vec2 dir = f - nearest;
            double len = length(dir);
            if (len <= 1e-12) continue;
            w.border = std::min(w.border, dot(mid - p, dir * (1.0 / len)));
        }
    return w;
}

}  // namespace sg::content
