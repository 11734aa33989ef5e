// Two-dimensional signed distances (negative inside), for emblems, carved
// signs and painted motifs.
#pragma once

#include <vector>

#include "vec.h"

namespace sg::content {

double sd2_circle(Vec2 p, Vec2 c, double r);
double sd2_ellipse(Vec2 p, Vec2 c, Vec2 radii);          // a close bound near the edge
double sd2_box(Vec2 p, Vec2 c, Vec2 half, double round = 0);
double sd2_segment(Vec2 p, Vec2 a, Vec2 b, double r);    // a capsule of radius r
double sd2_polygon(Vec2 p, const std::vector<Vec2>& v);  // simple polygon, any winding
// A ring of radius r and half-thickness w, limited to the arc of directions
// within `half_angle` of `dir` (radians, y down, 0 = +x).
double sd2_arc(Vec2 p, Vec2 c, double r, double w, double dir, double half_angle);
// Star of n points: outer radius r_out, inner r_in, the first point towards
// `dir` (radians).
std::vector<Vec2> star_points(Vec2 c, int n, double r_out, double r_in, double dir);
Vec2 rotate2(Vec2 p, double a);

inline double op_union(double a, double b) { return a < b ? a : b; }
inline double op_subtract(double a, double b) { return a > -b ? a : -b; }
inline double op_intersect(double a, double b) { return a > b ? a : b; }

}  // namespace sg::content
