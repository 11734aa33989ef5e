#include "raymarch.h"

#include <algorithm>

namespace sg::content {

double sd_sphere(Vec3 p, double r) { return length(p) - r; }

double sd_box(Vec3 p, Vec3 half) {
    Vec3 q = vabs(p) - half;
    return length(vmax(q, 0)) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0);
}

double sd_round_box(Vec3 p, Vec3 half, double r) { return sd_box(p, half - Vec3{r, r, r}) - r; }

double sd_torus(Vec3 p, double ring, double tube) {
    double q = std::sqrt(p.x * p.x + p.z * p.z) - ring;
    return std::sqrt(q * q + p.y * p.y) - tube;
}

double sd_capsule(Vec3 p, Vec3 a, Vec3 b, double r) {
    Vec3 pa = p - a, ba = b - a;
    double h = clamp01(dot(pa, ba) / dot(ba, ba));
    return length(pa - ba * h) - r;
}

double sd_cylinder(Vec3 p, double r, double half_height) {
    double dx = std::sqrt(p.x * p.x + p.z * p.z) - r, dy = std::fabs(p.y) - half_height;
    double ox = std::max(dx, 0.0), oy = std::max(dy, 0.0);
    return std::min(std::max(dx, dy), 0.0) + std::sqrt(ox * ox + oy * oy);
}

double sd_ellipsoid(Vec3 p, Vec3 r) {
    double k0 = length(Vec3{p.x / r.x, p.y / r.y, p.z / r.z});
    double k1 = length(Vec3{p.x / (r.x * r.x), p.y / (r.y * r.y), p.z / (r.z * r.z)});
    return k1 > 0 ? k0 * (k0 - 1) / k1 : -std::min(r.x, std::min(r.y, r.z));
}

double sd_octahedron(Vec3 p, double s) {
    Vec3 a = vabs(p);
    return (a.x + a.y + a.z - s) * 0.57735027;
}

double smin(double a, double b, double k) {
    double h = std::max(k - std::fabs(a - b), 0.0) / k;
    return std::min(a, b) - h * h * k * 0.25;
}

double smax(double a, double b, double k) { return -smin(-a, -b, k); }

double fresnel_schlick(double c, double r0) {
    double m = 1 - c;
    return r0 + (1 - r0) * m * m * m * m * m;
}

bool refract(Vec3 i, Vec3 n, double eta, Vec3& out) {
    double cosi = -dot(n, i);
    double k = 1 - eta * eta * (1 - cosi * cosi);
    if (k < 0) return false;
    out = normalize(i * eta + n * (eta * cosi - std::sqrt(k)));
    return true;
}

}  // namespace sg::content
