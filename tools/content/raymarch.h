// A small signed-distance raymarcher: distance primitives (after Inigo
// Quilez's articles), sphere tracing with a relaxed step, tetrahedral
// normals, soft shadows, ambient occlusion, and a glass tracer (Schlick's
// Fresnel, refraction in and out, internal reflection, Beer absorption).
// Scenes are callables double(Vec3) so the compiler inlines them.
#pragma once

#include <cmath>

#include "color.h"
#include "vec.h"

namespace sg::content {

// Distance primitives, centred at the origin.
double sd_sphere(Vec3 p, double r);
double sd_box(Vec3 p, Vec3 half);
double sd_round_box(Vec3 p, Vec3 half, double r);
double sd_torus(Vec3 p, double ring, double tube);          // ring in the x-z plane
double sd_capsule(Vec3 p, Vec3 a, Vec3 b, double r);
double sd_cylinder(Vec3 p, double r, double half_height);   // axis y
double sd_ellipsoid(Vec3 p, Vec3 radii);                    // bound, not exact
double sd_octahedron(Vec3 p, double s);                     // bound, not exact
double smin(double a, double b, double k);                  // smooth union
double smax(double a, double b, double k);                  // smooth intersection

struct MarchSettings {
    int max_steps = 160;
    double max_distance = 50;
    double epsilon = 1e-4;
    double step_scale = 0.8;  // below 1 for inexact distance bounds
};

// Distance along the unit direction d to the first surface, or -1.
template <class Sdf>
double march(const Sdf& sdf, Vec3 o, Vec3 d, const MarchSettings& s = {}, double t = 0) {
    for (int i = 0; i < s.max_steps && t < s.max_distance; ++i) {
        double h = sdf(o + d * t);
        if (h < s.epsilon * (1 + t)) return t;
        t += h * s.step_scale;
    }
    return -1;
}

template <class Sdf>
Vec3 sdf_normal(const Sdf& sdf, Vec3 p, double h = 1e-4) {
    const Vec3 k0{1, -1, -1}, k1{-1, -1, 1}, k2{-1, 1, -1}, k3{1, 1, 1};
    return normalize(k0 * sdf(p + k0 * h) + k1 * sdf(p + k1 * h) + k2 * sdf(p + k2 * h) + k3 * sdf(p + k3 * h));
}

// Penumbra factor (0 = full shadow, 1 = lit) towards unit direction l.
template <class Sdf>
double soft_shadow(const Sdf& sdf, Vec3 p, Vec3 l, double tmin, double tmax, double k) {
    double res = 1, t = tmin;
    for (int i = 0; i < 96 && t < tmax; ++i) {
        double h = sdf(p + l * t);
        if (h < 1e-5) return 0;
        res = std::min(res, k * h / t);
        t += std::clamp(h, 0.005, 0.25);
    }
    return clamp01(res);
}

// Five samples along the normal; 1 = open, towards 0 in creases.
template <class Sdf>
double ambient_occlusion(const Sdf& sdf, Vec3 p, Vec3 n, double scale = 1) {
    double occ = 0, w = 1;
    for (int i = 1; i <= 5; ++i) {
        double h = 0.02 * scale + 0.08 * scale * i;
        occ += (h - sdf(p + n * h)) * w;
        w *= 0.6;
    }
    return clamp01(1 - 2.5 * occ / scale);
}

double fresnel_schlick(double cos_theta, double r0);
// Refracts unit i at unit normal n (facing against i), eta = n1 / n2; false
// on total internal reflection.
bool refract(Vec3 i, Vec3 n, double eta, Vec3& out);

struct GlassSettings {
    double ior = 1.5;
    Rgb absorption{0.0, 0.0, 0.0};  // per unit length, linear light
    int max_bounces = 4;
    MarchSettings inside{96, 20, 1e-4, 0.9};
};

// Radiance (linear light) along a ray that hits `glass` at distance t_hit:
// the Fresnel-weighted sum of the reflection and of the light refracted
// through the body. `env(origin, dir)` gives the radiance of the rest of the
// scene along a ray that leaves the glass.
template <class Sdf, class Env>
Rgb trace_glass(const Sdf& glass, Vec3 o, Vec3 d, double t_hit, const Env& env, const GlassSettings& g = {}) {
    Vec3 p = o + d * t_hit;
    Vec3 n = sdf_normal(glass, p);
    double r0 = (g.ior - 1) / (g.ior + 1);
    r0 *= r0;
    double cos_i = std::max(0.0, -dot(d, n));
    double fr = fresnel_schlick(cos_i, r0);
    Rgb reflected = env(p + n * 2e-3, reflect(d, n));
    Vec3 dir;
    if (!refract(d, n, 1 / g.ior, dir)) return reflected;
    Vec3 q = p - n * 2e-3;
    Rgb throughput{1, 1, 1};
    auto inside = [&](Vec3 x) { return -glass(x); };
    for (int bounce = 0; bounce <= g.max_bounces; ++bounce) {
        double t = march(inside, q, dir, g.inside);
        if (t < 0) break;  // lost inside (thin sliver): give up on this path
        Vec3 x = q + dir * t;
        throughput = throughput * Rgb{std::exp(-g.absorption.x * t), std::exp(-g.absorption.y * t),
                                      std::exp(-g.absorption.z * t)};
        Vec3 nx = -sdf_normal(glass, x);  // faces back into the glass
        Vec3 out;
        if (refract(dir, nx, g.ior, out)) {
            double ci = std::max(0.0, -dot(dir, nx));
            double fo = fresnel_schlick(ci, r0);
            Rgb leave = env(x - nx * 2e-3, out);
            return reflected * fr + throughput * leave * ((1 - fr) * (1 - fo));
        }
        dir = reflect(dir, nx);
        q = x + nx * 2e-3;
    }
    return reflected * fr;
}

}  // namespace sg::content
