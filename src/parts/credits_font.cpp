// The credits font's outlines and the drawing of its sheet.
//
// Each glyph is a few strokes of one round pen, 8 pixels wide, along paths
// laid in the glyph's box: u runs 0..1 across the stroke centres (2 pixels
// of side bearing and the pen's half width in from the glyph's edges), v
// runs 0..1 from the cap line to the baseline (the pen's edge touches rows 1
// and 59; commas and brackets reach below). A path's corner is sharp or
// rounded; a rounded corner is a quadratic curve from a point up to 10
// pixels before it to one as far after it, so bowls and counters come out
// as stadiums and the capitals read as one condensed rounded sans.
//
// A pixel is set when at least half of its area lies within the pen's
// reach of a path (4 x 4 samples near an edge). The sheet is drawn once,
// the first time it is asked for; it depends on nothing but this file.
#include "parts/credits_font.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace sg {

namespace {

constexpr double PEN_RADIUS = 4.0;
constexpr double SIDE_BEARING = 2.0;
constexpr double CAP_TOP = 1.0;   // the pen's upper edge on the cap line
constexpr double BASELINE = 60.0; // and its lower edge on the baseline
constexpr double FILLET = 10.0;   // how far a rounded corner reaches along each side
constexpr int CURVE_STEPS = 10;

struct Point {
    double x, y;
};

struct Segment {
    Point a, b;
};

// A corner of a path in box coordinates; `round` asks for a curve.
struct Knot {
    double u, v;
    bool round;
};
constexpr Knot p(double u, double v) { return {u, v, false}; }
constexpr Knot r(double u, double v) { return {u, v, true}; }

class Glyph {
public:
    Glyph(double width, double side) {
        left_ = side + PEN_RADIUS;
        span_x_ = width - 2 * side - 2 * PEN_RADIUS;
        top_ = CAP_TOP + PEN_RADIUS;
        span_y_ = BASELINE - CAP_TOP - 2 * PEN_RADIUS;
    }

    void path(std::initializer_list<Knot> knots, bool closed = false) {
        std::vector<Knot> k(knots);
        std::vector<Point> pts;
        for (const Knot& n : k) pts.push_back(at(n));
        const size_t n = pts.size();
        std::vector<Point> line;
        for (size_t i = 0; i < n; ++i) {
            const bool end = !closed && (i == 0 || i + 1 == n);
            if (end || !k[i].round) {
                line.push_back(pts[i]);
                continue;
            }
            const Point prev = pts[(i + n - 1) % n], here = pts[i], next = pts[(i + 1) % n];
            const double in = length(prev, here), out = length(here, next);
            const double t_in = std::min(FILLET, in / 2), t_out = std::min(FILLET, out / 2);
            const Point a = towards(here, prev, t_in / in), b = towards(here, next, t_out / out);
            for (int s = 0; s <= CURVE_STEPS; ++s) {
                const double t = double(s) / CURVE_STEPS, w = 1 - t;
                line.push_back({w * w * a.x + 2 * w * t * here.x + t * t * b.x,
                                w * w * a.y + 2 * w * t * here.y + t * t * b.y});
            }
        }
        if (closed) line.push_back(line.front());
        for (size_t i = 0; i + 1 < line.size(); ++i) segments_.push_back({line[i], line[i + 1]});
    }
    void line(Knot a, Knot b) { path({a, b}); }
    void dot(double u, double v) { segments_.push_back({at(p(u, v)), at(p(u, v))}); }

    const std::vector<Segment>& segments() const { return segments_; }

private:
    Point at(const Knot& k) const { return {left_ + k.u * span_x_, top_ + k.v * span_y_}; }
    static double length(Point a, Point b) { return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)); }
    static Point towards(Point from, Point to, double f) {
        return {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
    }

    double left_, span_x_, top_, span_y_;
    std::vector<Segment> segments_;
};

// The strokes of one character in a box `width` pixels wide.
Glyph outline(char c, double width) {
    Glyph g(width, c == '1' ? 1.0 : SIDE_BEARING);
    switch (c) {
    case 'A': g.path({p(0, 1), p(0.5, 0), p(1, 1)}); g.line(p(0.17, 0.66), p(0.83, 0.66)); break;
    case 'B':
        g.path({p(0, 0.47), r(0.88, 0.47), r(0.88, 0), p(0, 0), p(0, 1), r(1, 1), r(1, 0.47), p(0, 0.47)});
        break;
    case 'C': g.path({p(1, 0), r(0, 0), r(0, 1), p(1, 1)}); break;
    case 'D': g.path({p(0, 0), r(1, 0), r(1, 1), p(0, 1)}, true); break;
    case 'E': g.path({p(1, 0), p(0, 0), p(0, 1), p(1, 1)}); g.line(p(0, 0.47), p(0.8, 0.47)); break;
    case 'F': g.path({p(1, 0), p(0, 0), p(0, 1)}); g.line(p(0, 0.47), p(0.8, 0.47)); break;
    case 'G': g.path({p(1, 0), r(0, 0), r(0, 1), r(1, 1), p(1, 0.52), p(0.5, 0.52)}); break;
    case 'H': g.line(p(0, 0), p(0, 1)); g.line(p(1, 0), p(1, 1)); g.line(p(0, 0.47), p(1, 0.47)); break;
    case 'I': g.line(p(0.5, 0), p(0.5, 1)); break;
    case 'J': g.path({p(1, 0), r(1, 1), r(0, 1), p(0, 0.7)}); break;
    case 'K': g.line(p(0, 0), p(0, 1)); g.line(p(1, 0), p(0, 0.62)); g.line(p(0.3, 0.44), p(1, 1)); break;
    case 'L': g.path({p(0, 0), p(0, 1), p(1, 1)}); break;
    case 'M': g.path({p(0, 1), p(0, 0), p(0.5, 0.62), p(1, 0), p(1, 1)}); break;
    case 'N': g.path({p(0, 1), p(0, 0), p(1, 1), p(1, 0)}); break;
    case 'O': g.path({r(0, 0), r(1, 0), r(1, 1), r(0, 1)}, true); break;
    case 'P': g.path({p(0, 1), p(0, 0), r(1, 0), r(1, 0.52), p(0, 0.52)}); break;
    case 'Q':
        g.path({r(0, 0), r(1, 0), r(1, 1), r(0, 1)}, true);
        g.line(p(0.55, 0.8), p(1.05, 1.1));
        break;
    case 'R':
        g.path({p(0, 1), p(0, 0), r(1, 0), r(1, 0.52), p(0, 0.52)});
        g.line(p(0.45, 0.52), p(1, 1));
        break;
    case 'S': g.path({p(1, 0), r(0, 0), r(0, 0.48), r(1, 0.48), r(1, 1), p(0, 1)}); break;
    case 'T': g.line(p(0, 0), p(1, 0)); g.line(p(0.5, 0), p(0.5, 1)); break;
    case 'U': g.path({p(0, 0), r(0, 1), r(1, 1), p(1, 0)}); break;
    case 'V': g.path({p(0, 0), p(0.5, 1), p(1, 0)}); break;
    case 'W': g.path({p(0, 0), p(0.25, 1), p(0.5, 0.35), p(0.75, 1), p(1, 0)}); break;
    case 'X': g.line(p(0, 0), p(1, 1)); g.line(p(1, 0), p(0, 1)); break;
    case 'Y': g.path({p(0, 0), p(0.5, 0.5), p(1, 0)}); g.line(p(0.5, 0.5), p(0.5, 1)); break;
    case 'Z': g.path({p(0, 0), p(1, 0), p(0, 1), p(1, 1)}); break;
    case '0':
        g.path({r(0, 0), r(1, 0), r(1, 1), r(0, 1)}, true);
        g.line(p(0.3, 0.64), p(0.7, 0.36));
        break;
    case '1': g.path({p(0, 0.16), p(1, 0), p(1, 1)}); break;
    case '2': g.path({p(0, 0), r(1, 0), r(1, 0.48), r(0, 0.48), p(0, 1), p(1, 1)}); break;
    case '3': g.path({p(0, 0), r(1, 0), r(1, 1), p(0, 1)}); g.line(p(0.3, 0.48), p(1, 0.48)); break;
    case '4': g.path({p(0.72, 1), p(0.72, 0), p(0, 0.68), p(1, 0.68)}); break;
    case '5': g.path({p(1, 0), p(0, 0), p(0, 0.47), r(1, 0.47), r(1, 1), p(0, 1)}); break;
    case '6': g.path({p(1, 0), r(0, 0), r(0, 1), r(1, 1), r(1, 0.47), p(0, 0.47)}); break;
    case '7': g.path({p(0, 0), p(1, 0), p(0.3, 1)}); break;
    case '8':
        g.path({r(0.06, 0), r(0.94, 0), r(0.94, 0.47), r(0.06, 0.47)}, true);
        g.path({r(0, 0.47), r(1, 0.47), r(1, 1), r(0, 1)}, true);
        break;
    case '9': g.path({p(0, 1), r(1, 1), r(1, 0), r(0, 0), r(0, 0.53), p(1, 0.53)}); break;
    case '!': g.line(p(0.5, 0), p(0.5, 0.66)); g.dot(0.5, 1); break;
    case '"': g.line(p(0.15, 0), p(0.15, 0.24)); g.line(p(0.85, 0), p(0.85, 0.24)); break;
    case '(': g.path({p(1, -0.02), r(0, 0.22), r(0, 0.88), p(1, 1.12)}); break;
    case ')': g.path({p(0, -0.02), r(1, 0.22), r(1, 0.88), p(0, 1.12)}); break;
    case '+': g.line(p(0.5, 0.42), p(0.5, 0.68)); g.line(p(0, 0.55), p(1, 0.55)); break;
    case ',': g.line(p(0.6, 1), p(0.4, 1.1)); break;
    case '-': g.line(p(0, 0.55), p(1, 0.55)); break;
    case '.': g.dot(0.5, 1); break;
    case '/': g.line(p(0, 1.06), p(1, 0)); break;
    case ':': g.dot(0.5, 0.36); g.dot(0.5, 1); break;
    case '?':
        g.path({p(0, 0), r(1, 0), r(1, 0.42), r(0.5, 0.42), p(0.5, 0.66)});
        g.dot(0.5, 1);
        break;
    default: break;  // the space
    }
    return g;
}

// Squared distances only, so that the sheet comes out the same wherever
// IEEE arithmetic does.
double squared_distance(const Segment& s, double x, double y) {
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((x - s.a.x) * dx + (y - s.a.y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = x - (s.a.x + t * dx), ey = y - (s.a.y + t * dy);
    return ex * ex + ey * ey;
}

double squared_distance(const std::vector<Segment>& segs, double x, double y) {
    double d = 1e18;
    for (const Segment& s : segs) d = std::min(d, squared_distance(s, x, y));
    return d;
}

// Whether the pen covers at least half of pixel (x, y) of a glyph. Farther
// than 3/4 pixel from the pen's edge, the pixel's centre decides.
bool covered(const std::vector<Segment>& segs, int x, int y) {
    constexpr double NEAR = (PEN_RADIUS - 0.75) * (PEN_RADIUS - 0.75);
    constexpr double FAR = (PEN_RADIUS + 0.75) * (PEN_RADIUS + 0.75);
    constexpr double REACH = PEN_RADIUS * PEN_RADIUS;
    const double d = squared_distance(segs, x + 0.5, y + 0.5);
    if (d < NEAR) return true;
    if (d > FAR) return false;
    // Half of the 16 samples decide: stop once 8 are in or 9 are out.
    int inside = 0, outside = 0;
    for (int k = 0; k < 16; ++k) {
        const int sx = k % 4, sy = k / 4;
        if (squared_distance(segs, x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) < REACH) {
            if (++inside == 8) return true;
        } else if (++outside == 9) {
            return false;
        }
    }
    return false;
}

// A segment whose box lies farther than this from a pixel's centre is
// farther than FAR from it, and from each of its samples farther than the
// pen reaches, even with rounding: leaving it out of `covered` changes no
// comparison, so the sheet is the same as from every segment of the glyph.
constexpr double CULL_REACH = PEN_RADIUS + 0.75 + 1.0;

bool box_within(const Segment& s, double lo, double hi, double Point::*axis) {
    return std::min(s.a.*axis, s.b.*axis) <= hi && std::max(s.a.*axis, s.b.*axis) >= lo;
}

FontSheet draw_sheet() {
    FontSheet sheet{};
    std::vector<Segment> row, near;
    for (uint32_t i = 0; i < GLYPH_CODES; ++i) {
        const GlyphRect& g = glyph_table[i];
        if (g.width() == 0) continue;
        const Glyph shape = outline(char(FIRST_GLYPH_CODE + i), g.width());
        for (int y = 0; y < GLYPH_ROWS; ++y) {
            row.clear();
            for (const Segment& s : shape.segments())
                if (box_within(s, y + 0.5 - CULL_REACH, y + 0.5 + CULL_REACH, &Point::y)) row.push_back(s);
            for (int x = 0; x < g.width(); ++x) {
                near.clear();
                for (const Segment& s : row)
                    if (box_within(s, x + 0.5 - CULL_REACH, x + 0.5 + CULL_REACH, &Point::x)) near.push_back(s);
                if (covered(near, x, y)) {
                    const uint32_t sx = g.x0 + uint32_t(x), sy = g.y0 + uint32_t(y);
                    sheet[sy * FONT_SHEET_ROW_BYTES + sx / 8] |= uint8_t(0x80u >> (sx % 8));
                }
            }
        }
    }
    return sheet;
}

}  // namespace

const FontSheet& font_sheet() {
    static const FontSheet sheet = draw_sheet();
    return sheet;
}

}  // namespace sg
