#include "sprites.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "shapes2d.h"

namespace sg::content {

namespace {

constexpr double PIXEL_ASPECT = 1.2;  // a 320x200 pixel's height over its width
constexpr double OUTLINE_PX = 1.1;    // dark line outside every shape
constexpr double INNER_PX = 1.0;      // dark line inside every shape's edge
constexpr double RIM_PX = 3.2;        // highlight band on edges facing the light

using Sdf = std::function<double(Vec2)>;

// One shape of an emblem, painted over the ones before it.
struct Layer {
    Sdf sd;
    int tone;   // 1 dark, 2 body, 3 highlight
    bool rim;   // lit edge towards the upper left
};

// An emblem in units of half its width: u in [-1, 1] to the right, v down,
// with v in [-aspect, aspect] where aspect = visual height / width.
struct Emblem {
    double aspect = 1;
    std::vector<Layer> layers;
    void add(Sdf sd, int tone = 2, bool rim = true) { layers.push_back({std::move(sd), tone, rim}); }
    void line(Sdf sd) { layers.push_back({std::move(sd), 1, false}); }
    void shine(Sdf sd) { layers.push_back({std::move(sd), 3, false}); }
};

Vec2 V(double u, double v) { return {u, v}; }

Sdf poly(std::vector<Vec2> pts) {
    return [pts](Vec2 p) { return sd2_polygon(p, pts); };
}

Sdf circle(Vec2 c, double r) {
    return [c, r](Vec2 p) { return sd2_circle(p, c, r); };
}

Sdf ring(Vec2 c, double r, double w) {
    return [c, r, w](Vec2 p) { return std::fabs(sd2_circle(p, c, r)) - w; };
}

Sdf box(Vec2 c, Vec2 half, double round = 0) {
    return [c, half, round](Vec2 p) { return sd2_box(p, c, half, round); };
}

Sdf seg(Vec2 a, Vec2 b, double r) {
    return [a, b, r](Vec2 p) { return sd2_segment(p, a, b, r); };
}

Sdf ellipse(Vec2 c, Vec2 r) {
    return [c, r](Vec2 p) { return sd2_ellipse(p, c, r); };
}

Sdf star(Vec2 c, int n, double ro, double ri, double dir = -PI / 2) {
    std::vector<Vec2> pts = star_points(c, n, ro, ri, dir);
    return [pts](Vec2 p) { return sd2_polygon(p, pts); };
}

Sdf unite(Sdf a, Sdf b) {
    return [a, b](Vec2 p) { return std::min(a(p), b(p)); };
}

Sdf cut(Sdf a, Sdf b) {
    return [a, b](Vec2 p) { return std::max(a(p), -b(p)); };
}

// A thick polyline through points given by a function of t in [0, 1].
Sdf curve(std::function<Vec2(double)> f, double r, int steps = 48) {
    std::vector<Vec2> pts;
    for (int i = 0; i <= steps; ++i) pts.push_back(f(static_cast<double>(i) / steps));
    return [pts, r](Vec2 p) {
        double d = 1e30;
        for (size_t i = 0; i + 1 < pts.size(); ++i) d = std::min(d, sd2_segment(p, pts[i], pts[i + 1], r));
        return d;
    };
}

// A filled shape bounded by a closed curve.
Sdf blob(std::function<Vec2(double)> f, int steps = 64) {
    std::vector<Vec2> pts;
    for (int i = 0; i < steps; ++i) pts.push_back(f(static_cast<double>(i) / steps));
    return poly(pts);
}

// ---- The emblems --------------------------------------------------------

Emblem hourglass(double a) {
    Emblem e;
    double top = -a * 0.92, bot = a * 0.92;
    // Frame: two plates and three posts.
    e.add(box(V(0, top + 0.07), V(0.92, 0.07), 0.03));
    e.add(box(V(0, bot - 0.07), V(0.92, 0.07), 0.03));
    for (double x : {-0.80, 0.80}) e.add(box(V(x, 0), V(0.055, a * 0.82)));
    // Glass: two bulbs meeting at the neck.
    auto bulb = [=](double t) {
        double y = top + 0.16 + (bot - top - 0.32) * t;
        double s = std::fabs((y) / (bot - 0.16));
        double w = 0.07 + 0.55 * std::pow(std::sin(std::min(1.0, s) * PI / 2), 0.8);
        return w;
    };
    auto glass = [=](Vec2 p) {
        double y0 = top + 0.14, y1 = bot - 0.14;
        if (p.y < y0 || p.y > y1) return std::min(std::fabs(p.y - y0), std::fabs(p.y - y1)) + 0.001;
        double w = bulb((p.y - y0) / (y1 - y0));
        return (std::fabs(p.x) - w) * 0.8;
    };
    e.add(glass, 2, true);
    // Sand: a heap in the lower bulb, the rest in the upper, a thread between.
    auto sand_low = [=](Vec2 p) {
        double y1 = bot - 0.14;
        double heap = y1 - 0.34 + 0.30 * p.x * p.x;
        return std::max(glass(p) + 0.06, heap - p.y);
    };
    auto sand_high = [=](Vec2 p) { return std::max(glass(p) + 0.06, p.y - (-0.28 + 0.12 * p.x * p.x)) ; };
    e.shine(sand_low);
    e.shine(sand_high);
    e.shine(seg(V(0, -0.1), V(0, bot - 0.45), 0.025));
    // Glint on the glass.
    e.shine(seg(V(-0.42, top + 0.35), V(-0.30, top + 0.60), 0.03));
    return e;
}

Emblem ankh(double a) {
    Emblem e;
    double bar = -a * 0.22;
    e.add(cut(ellipse(V(0, -a * 0.58), V(0.66, a * 0.37)), ellipse(V(0, -a * 0.56), V(0.32, a * 0.22))));
    e.add(box(V(0, bar), V(0.96, 0.20), 0.06));
    e.add(poly({V(-0.24, bar), V(0.24, bar), V(0.44, a * 0.95), V(-0.44, a * 0.95)}));
    e.line(seg(V(0, bar + 0.25), V(0, a * 0.85), 0.035));
    return e;
}

Emblem obelisk(double a) {
    Emblem e;
    e.add(circle(V(0, -a * 0.78), 0.30));
    e.shine(circle(V(-0.07, -a * 0.80), 0.12));
    e.add(poly({V(0, -a * 0.52), V(0.34, -a * 0.38), V(0.52, a * 0.80), V(-0.52, a * 0.80), V(-0.34, -a * 0.38)}));
    e.add(box(V(0, a * 0.88), V(0.80, 0.12), 0.03));
    for (int i = 0; i < 4; ++i) e.line(box(V(0, -a * 0.1 + i * a * 0.2), V(0.14, 0.035)));
    return e;
}

Emblem pyramid(double a) {
    Emblem e;
    e.add(circle(V(0.56, -a * 0.62), 0.22));
    for (int i = 0; i < 8; ++i) {
        double ang = i * PI / 4;
        Vec2 c = V(0.56, -a * 0.62);
        e.add(seg(c + Vec2{std::cos(ang), std::sin(ang)} * 0.30, c + Vec2{std::cos(ang), std::sin(ang)} * 0.40, 0.035), 3,
              false);
    }
    Vec2 apex = V(-0.12, -a * 0.52), l = V(-0.98, a * 0.90), r = V(0.96, a * 0.90);
    e.add(poly({apex, r, l}));
    e.shine(poly({apex, V(-0.22, a * 0.90), l}));
    for (int i = 1; i < 5; ++i) {
        double t = i / 5.0;
        Vec2 pl = apex + (l - apex) * t, pr = apex + (r - apex) * t;
        e.line(seg(pl, pr, 0.022));
    }
    return e;
}

Emblem sun_disc(double a) {
    Emblem e;
    (void)a;
    e.add(star(V(0, 0), 16, 0.98, 0.62, -PI / 2), 3, false);
    e.add(circle(V(0, 0), 0.58));
    e.add(ring(V(0, 0), 0.40, 0.05), 1, false);
    e.shine(circle(V(-0.16, -0.16), 0.16));
    return e;
}

Emblem eye(double a) {
    Emblem e;
    // A rounded shield, the eye upon it.
    e.add(unite(box(V(0, -a * 0.2), V(0.94, a * 0.62), 0.35), circle(V(0, a * 0.38), 0.94)), 2, true);
    auto lids = [](Vec2 p) {
        double up = sd2_circle(p, V(0, 0.55), 0.95), dn = sd2_circle(p, V(0, -0.55), 0.95);
        return std::max(up, dn);
    };
    auto eye_at = [=](Vec2 p) { return lids({p.x / 0.8, (p.y + a * 0.25) / 0.8}) * 0.8; };
    e.add(eye_at, 3, false);
    e.line([=](Vec2 p) { return std::fabs(eye_at(p)) - 0.03; });
    e.line(circle(V(0.02, -a * 0.25), 0.22));
    e.shine(circle(V(-0.05, -a * 0.31), 0.06));
    // Brow and the falcon's markings under the eye.
    e.line(curve([=](double t) { return V(-0.75 + 1.5 * t, -a * 0.25 - 0.46 + 0.25 * (2 * t - 1) * (2 * t - 1)); }, 0.05));
    e.line(seg(V(0.05, -a * 0.25 + 0.26), V(0.05, a * 0.55), 0.05));
    e.line(curve([=](double t) {
        return V(-0.05 - 0.45 * t, -a * 0.25 + 0.3 + 0.55 * std::sin(t * PI * 0.9));
    }, 0.05));
    return e;
}

Emblem scarab(double a) {
    Emblem e;
    e.add(circle(V(0, -a * 0.74), 0.28));
    e.shine(circle(V(-0.08, -a * 0.78), 0.10));
    // Legs first, under the body.
    for (int side : {-1, 1})
        for (int i = 0; i < 3; ++i) {
            double y = -a * 0.12 + i * a * 0.26;
            e.add(seg(V(side * 0.3, y), V(side * 0.82, y + (i - 1) * 0.22 - 0.05), 0.05), 2, false);
        }
    e.add(ellipse(V(0, -a * 0.40), V(0.30, 0.16)));  // head
    e.add(ellipse(V(0, -a * 0.22), V(0.46, 0.14)));  // thorax
    e.add(ellipse(V(0, a * 0.28), V(0.56, a * 0.52)));  // wing cases
    e.line(seg(V(0, -a * 0.12), V(0, a * 0.78), 0.03));
    e.shine(ellipse(V(-0.26, a * 0.15), V(0.10, a * 0.22)));
    return e;
}

Emblem lotus(double a) {
    Emblem e;
    e.add(seg(V(0, -a * 0.05), V(0, a * 0.95), 0.07), 2, true);
    e.add(ellipse(V(-0.5, a * 0.62), V(0.42, 0.13)));
    e.add(ellipse(V(0.5, a * 0.62), V(0.42, 0.13)));
    auto petal = [=](double ang, double len) {
        return [=](Vec2 p) {
            Vec2 q = rotate2(p - V(0, -a * 0.05), -ang);
            return sd2_ellipse(q, V(0, -len * 0.5), V(0.16, len * 0.5));
        };
    };
    for (double ang : {-1.05, 1.05}) e.add(petal(ang, 0.78));
    for (double ang : {-0.55, 0.55}) e.add(petal(ang, 1.0));
    e.add(petal(0, 1.15));
    e.shine(ellipse(V(-0.05, -a * 0.05 - 0.7), V(0.04, 0.25)));
    return e;
}

Emblem feather(double a) {
    Emblem e;
    auto vane = [=](Vec2 p) {
        double y = p.y / a;  // -1 top .. 1 bottom
        double half = 0.55 * std::sqrt(std::max(0.0, 1 - y * y)) * (1 - 0.35 * y);
        double cx = 0.18 * std::sin((y + 1) * 1.4) - 0.1;
        return std::max(std::fabs(p.x - cx) - half, std::fabs(p.y + 0.05) - a * 0.86);
    };
    e.add(vane);
    e.add(curve([=](double t) { return V(0.18 * std::sin(t * 2 * 1.4) - 0.1, -a * 0.86 + t * a * 1.85); }, 0.04), 1,
          false);
    for (int i = 0; i < 6; ++i) {
        double y = -a * 0.5 + i * a * 0.22;
        double cx = 0.18 * std::sin((y / a + 1) * 1.4) - 0.1;
        e.line(seg(V(cx, y), V(cx + 0.42, y - 0.2), 0.025));
    }
    e.shine(ellipse(V(-0.28, -a * 0.25), V(0.06, a * 0.3)));
    return e;
}

Emblem crescent(double a) {
    Emblem e;
    e.add(cut(circle(V(-0.18, 0), a * 0.88), circle(V(0.18, -a * 0.14), a * 0.78)));
    e.add(star(V(0.55, -a * 0.05), 5, 0.30, 0.12), 3, false);
    e.add(star(V(0.28, a * 0.55), 4, 0.14, 0.05), 3, false);
    return e;
}

Emblem palm(double a) {
    Emblem e;
    e.add(curve([=](double t) { return V(0.12 * std::sin(t * 2.2), -a * 0.45 + t * a * 1.35); }, 0.11), 2, true);
    for (int i = 0; i < 6; ++i) e.line(seg(V(-0.12, -a * 0.25 + i * a * 0.2), V(0.14, -a * 0.2 + i * a * 0.2), 0.025));
    for (int i = 0; i < 7; ++i) {
        double ang = -PI + (i + 0.5) * PI / 7;
        auto frond = [=](double t) {
            Vec2 d{std::cos(ang), std::sin(ang)};
            return V(0, -a * 0.5) + d * (0.95 * t) + V(0, 0.45 * t * t);
        };
        e.add(curve(frond, 0.10 - 0.0, 24), 2, true);
    }
    e.add(circle(V(-0.12, -a * 0.38), 0.10), 3, false);
    e.add(circle(V(0.10, -a * 0.36), 0.10), 3, false);
    return e;
}

Emblem jar(double a) {
    Emblem e;
    auto body = [=](double t) {
        double ang = 2 * PI * t;
        double y = -std::cos(ang);
        double w = 0.62 * std::pow(std::sin(std::acos(std::clamp(y, -1.0, 1.0))), 0.7) + 0.12 * (1 - y);
        return V(std::sin(ang) >= 0 ? w : -w, a * 0.15 + y * a * 0.72);
    };
    e.add(blob(body));
    e.add(box(V(0, -a * 0.64), V(0.34, 0.1), 0.03));
    e.add(ellipse(V(0, -a * 0.82), V(0.28, 0.2)));  // stopper head
    e.line(ellipse(V(-0.07, -a * 0.85), V(0.05, 0.03)));
    e.line(seg(V(-0.55, a * 0.0), V(0.55, a * 0.0), 0.03));
    e.line(seg(V(-0.58, a * 0.12), V(0.58, a * 0.12), 0.03));
    e.shine(ellipse(V(-0.32, a * 0.35), V(0.08, a * 0.22)));
    return e;
}

Emblem waves(double a) {
    Emblem e;
    e.add(box(V(0, 0), V(0.94, a * 0.94), 0.30), 2, true);
    for (int i = 0; i < 3; ++i) {
        double y0 = -a * 0.5 + i * a * 0.5;
        e.line(curve([=](double t) { return V(-0.75 + 1.5 * t, y0 + 0.14 * std::sin(t * 3 * 2 * PI)); }, 0.07, 72));
        e.shine(curve([=](double t) { return V(-0.75 + 1.5 * t, y0 - 0.14 + 0.14 * std::sin(t * 3 * 2 * PI)); }, 0.03, 72));
    }
    return e;
}

Emblem cobra(double a) {
    Emblem e;
    // Coiled tail, rising body, spread hood.
    e.add(ellipse(V(0, a * 0.78), V(0.85, 0.22)));
    e.add(curve([=](double t) { return V(0.35 * std::sin(t * PI * 1.2), a * 0.7 - t * a * 1.1); }, 0.15), 2, true);
    auto hood = [=](Vec2 p) {
        Vec2 c = V(0, -a * 0.42);
        double y = (p.y - c.y) / (a * 0.5);
        double half = 0.62 * std::sqrt(std::max(0.0, 1 - y * y));
        return std::max(std::fabs(p.x) - half, std::fabs(p.y - c.y) - a * 0.5);
    };
    e.add(hood);
    e.line(seg(V(0, -a * 0.62), V(0, -a * 0.05), 0.05));
    e.add(ellipse(V(0, -a * 0.86), V(0.22, 0.16)));
    e.line(circle(V(-0.08, -a * 0.88), 0.03));
    e.line(circle(V(0.08, -a * 0.88), 0.03));
    e.shine(ellipse(V(-0.32, -a * 0.45), V(0.07, a * 0.22)));
    return e;
}

Emblem pylon(double a) {
    Emblem e;
    for (int side : {-1, 1})
        e.add(poly({V(side * 0.06, -a * 0.62), V(side * 0.80, -a * 0.62), V(side * 0.96, a * 0.94),
                    V(side * 0.06, a * 0.94)}));
    e.add(box(V(0, -a * 0.05), V(0.30, 0.06)));
    e.add(circle(V(0, -a * 0.80), 0.20), 3, false);
    e.add(poly({V(-0.85, -a * 0.86), V(-0.18, -a * 0.86), V(-0.12, -a * 0.76), V(-0.8, -a * 0.74)}), 2, true);
    e.add(poly({V(0.85, -a * 0.86), V(0.18, -a * 0.86), V(0.12, -a * 0.76), V(0.8, -a * 0.74)}), 2, true);
    for (int side : {-1, 1})
        for (int i = 0; i < 3; ++i) e.line(box(V(side * 0.48, -a * 0.25 + i * a * 0.35), V(0.18, 0.03)));
    return e;
}

Emblem sun_boat(double a) {
    Emblem e;
    e.add(circle(V(0, -a * 0.38), 0.36));
    e.shine(circle(V(-0.1, -a * 0.46), 0.12));
    auto hull = [=](Vec2 p) {
        double d1 = sd2_circle(p, V(0, -a * 1.25), a * 1.85);
        double d2 = sd2_circle(p, V(0, -a * 2.05), a * 2.25);
        return std::max(d1, -d2);
    };
    e.add(hull);
    e.add(curve([=](double t) { return V(0.80 + 0.14 * t, a * 0.28 - t * a * 0.70); }, 0.05), 2, true);
    e.add(curve([=](double t) { return V(-0.80 - 0.14 * t, a * 0.28 - t * a * 0.70); }, 0.05), 2, true);
    e.line(seg(V(-0.5, a * 0.46), V(0.5, a * 0.46), 0.03));
    return e;
}

Emblem key(double a) {
    Emblem e;
    e.add(cut(circle(V(0, -a * 0.62), 0.62), star(V(0, -a * 0.62), 4, 0.30, 0.12, 0)));
    e.add(box(V(0, a * 0.15), V(0.12, a * 0.62)));
    e.add(box(V(0.28, a * 0.62), V(0.22, 0.09)));
    e.add(box(V(0.24, a * 0.82), V(0.18, 0.09)));
    e.add(box(V(0, -a * 0.02), V(0.30, 0.07), 0.03));
    e.shine(seg(V(-0.04, -a * 0.0 + 0.2), V(-0.04, a * 0.7), 0.03));
    return e;
}

Emblem cartouche(double a) {
    Emblem e;
    e.add(box(V(0, -0.06), V(0.76, a * 0.86), 0.72));
    e.add(box(V(0, a * 0.92), V(0.86, 0.07), 0.02));
    e.line(box(V(0, -0.06), V(0.60, a * 0.74), 0.58));
    e.add(box(V(0, -0.06), V(0.52, a * 0.66), 0.50), 2, false);
    e.add(star(V(0, -a * 0.45), 5, 0.26, 0.10), 3, false);
    e.add(star(V(0, -0.02), 5, 0.26, 0.10), 3, false);
    e.add(star(V(0, a * 0.41), 5, 0.26, 0.10), 3, false);
    return e;
}

Emblem lamp(double a) {
    Emblem e;
    auto flame = [=](double t) {
        double ang = 2 * PI * t;
        double y = -std::cos(ang);  // -1 top .. 1 bottom
        double w = 0.42 * std::pow(std::max(0.0, (1 + y) / 2), 0.6) * std::sqrt(std::max(0.0, 1 - y * y) + 0.02);
        return V((std::sin(ang) >= 0 ? w : -w) + 0.08 * (1 - y) * std::sin(ang * 0.5) * 0, -a * 0.45 + y * a * 0.45);
    };
    e.add(blob(flame), 3, false);
    e.add([=](Vec2 p) { return sd2_ellipse(p, V(0, -a * 0.22), V(0.16, a * 0.18)); }, 2, false);
    e.add(ellipse(V(0, a * 0.12), V(0.80, 0.22)));
    e.add(box(V(0, a * 0.45), V(0.14, a * 0.32)));
    e.add(box(V(0, a * 0.90), V(0.62, 0.08), 0.03));
    return e;
}

Emblem crook(double a) {
    Emblem e;
    e.add(cut(cut(circle(V(0.16, -a * 0.70), 0.74), circle(V(0.16, -a * 0.70), 0.36)),
              box(V(0.56, -a * 0.46), V(0.36, a * 0.24))));
    e.add(box(V(-0.38, a * 0.12), V(0.20, a * 0.84)));
    for (int i = 0; i < 5; ++i) e.line(box(V(-0.38, -a * 0.30 + i * a * 0.12), V(0.20, 0.03)));
    e.shine(seg(V(-0.48, a * 0.35), V(-0.48, a * 0.85), 0.04));
    return e;
}

Emblem star8(double a) {
    Emblem e;
    e.add(ring(V(0, 0), 0.86, 0.08), 2, true);
    e.add(star(V(0, 0), 8, 0.76, 0.34, -PI / 2));
    e.add(star(V(0, 0), 8, 0.50, 0.22, -PI / 2 + PI / 8), 3, false);
    e.add(circle(V(0, 0), 0.14));
    for (int i = 0; i < 3; ++i) e.add(star(V(-0.6 + i * 0.6, a * 0.92), 4, 0.12, 0.04), 3, false);
    return e;
}

Emblem emblem(int n, double a) {
    switch (n) {
        case 0: return hourglass(a);
        case 1: return ankh(a);
        case 2: return obelisk(a);
        case 3: return pyramid(a);
        case 4: return sun_disc(a);
        case 5: return eye(a);
        case 6: return scarab(a);
        case 7: return lotus(a);
        case 8: return feather(a);
        case 9: return crescent(a);
        case 10: return palm(a);
        case 11: return jar(a);
        case 12: return waves(a);
        case 13: return cobra(a);
        case 14: return pylon(a);
        case 15: return sun_boat(a);
        case 16: return key(a);
        case 17: return cartouche(a);
        case 18: return lamp(a);
        case 19: return crook(a);
        default: return star8(a);
    }
}

}  // namespace

std::vector<uint8_t> make_sprite(int n) {
    if (n < 0 || n >= SPRITE_COUNT) throw std::out_of_range("no sprite " + std::to_string(n));
    const int w = sprite_sizes[size_t(n)].width, h = sprite_sizes[size_t(n)].height;
    const double visual_h = h * PIXEL_ASPECT;
    const double margin = 3.0;  // pixels kept clear for the outline
    const double s = (w / 2.0 - margin);  // pixels per emblem unit
    Emblem e = emblem(n, (visual_h / 2.0 - margin) / s);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Vec2 q{(x + 0.5 - w / 2.0) / s, ((y + 0.5) * PIXEL_ASPECT - visual_h / 2.0) / s};
            int top = -1;
            double top_d = 0, nearest = 1e30;
            for (size_t k = 0; k < e.layers.size(); ++k) {
                double d = e.layers[k].sd(q) * s;
                nearest = std::min(nearest, d);
                if (d < 0) {
                    top = static_cast<int>(k);
                    top_d = d;
                }
            }
            uint8_t v = 0;
            if (top < 0) {
                if (nearest < OUTLINE_PX) v = 1;
            } else {
                const Layer& l = e.layers[static_cast<size_t>(top)];
                v = static_cast<uint8_t>(l.tone);
                if (l.tone != 1 && top_d > -INNER_PX) v = 1;
                else if (l.rim && top_d > -RIM_PX) {
                    const double eps = 0.5 / s;
                    double gx = l.sd({q.x + eps, q.y}) - l.sd({q.x - eps, q.y});
                    double gy = l.sd({q.x, q.y + eps}) - l.sd({q.x, q.y - eps});
                    double gl = std::sqrt(gx * gx + gy * gy);
                    if (gl > 0 && (gx * -0.6 + gy * -0.8) / gl > 0.35) v = 3;
                }
            }
            out[static_cast<size_t>(y) * w + x] = v;
        }
    return out;
}

}  // namespace sg::content
