/*
 * Measures how far a point lies from the edge of flat shapes, keeping no state between calls.
 * Outlines from star_points fit sd2_polygon, which joins the last vertex to the first itself.
 */
#include "shapes2d.h"

#include <algorithm>
#include <cmath>

namespace sg::content {

double sd2_circle(Vec2 p, Vec2 c, double r) { return length(p - c) - r; }

double sd2_ellipse(Vec2 p, Vec2 c, Vec2 r) {
    Vec2 q = p - c;
    double k0 = length(Vec2{q.x / r.x, q.y / r.y});
    double k1 = length(Vec2{q.x / (r.x * r.x), q.y / (r.y * r.y)});
    // k1 is zero only at the centre, where the quotient would be 0/0; radii 3 and 7 give -3 there.
    return k1 > 0 ? k0 * (k0 - 1) / k1 : -std::min(r.x, r.y);
}

double sd2_box(Vec2 p, Vec2 c, Vec2 half, double round) {
    // The core shrinks by round and the return grows it back, so the overall extent stays at half.
    Vec2 q{std::fabs(p.x - c.x) - half.x + round, std::fabs(p.y - c.y) - half.y + round};
    Vec2 o{std::max(q.x, 0.0), std::max(q.y, 0.0)};
    return length(o) + std::min(std::max(q.x, q.y), 0.0) - round;
}

double sd2_segment(Vec2 p, Vec2 a, Vec2 b, double r) {
    Vec2 pa = p - a, ba = b - a;
    double h = clamp01(dot(pa, ba) / dot(ba, ba));
    return length(pa - ba * h) - r;
}

double sd2_polygon(Vec2 p, const std::vector<Vec2>& v) {
    size_t n = v.size();
    double d = dot(p - v[0], p - v[0]);
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        Vec2 e = v[j] - v[i], w = p - v[i];
        Vec2 b = w - e * clamp01(dot(w, e) / dot(e, e));
        d = std::min(d, dot(b, b));
        // The half-open range in y counts a vertex shared by two edges once.
        bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y;
        double cr = e.x * w.y - e.y * w.x;
        if ((c1 && c2 && cr > 0) || (!c1 && !c2 && cr <= 0)) inside = !inside;
    }
    return (inside ? -1 : 1) * std::sqrt(d);
}

double sd2_arc(Vec2 p, Vec2 c, double r, double w, double dir, double half_angle) {
    Vec2 q = p - c;
    double a = std::atan2(q.y, q.x) - dir;
    // Wraps the difference into -PI..PI: -3 against a dir of 3 gives -6, which becomes about 0.28.
    a = std::remainder(a, 2 * PI);
    if (std::fabs(a) <= half_angle) return std::fabs(length(q) - r) - w;
    // Outside the arc, the nearer end counts as a round cap of radius w.
    double end = dir + (a > 0 ? half_angle : -half_angle);
    Vec2 tip = c + Vec2{std::cos(end), std::sin(end)} * r;
    return length(p - tip) - w;
}

std::vector<Vec2> star_points(Vec2 c, int n, double r_out, double r_in, double dir) {
    std::vector<Vec2> v;
    for (int i = 0; i < 2 * n; ++i) {
        // For n = 5, ten vertices PI / 5 apart.
        double a = dir + PI * i / n;
        double r = (i % 2) ? r_in : r_out;
        v.push_back(c + Vec2{std::cos(a), std::sin(a)} * r);
    }
    return v;
}

Vec2 rotate2(Vec2 p, double a) {
    double c = std::cos(a), s = std::sin(a);
    return {c * p.x - s * p.y, s * p.x + c * p.y};
}

}  // namespace sg::content
