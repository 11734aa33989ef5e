// Triangle meshes for the archive's Object3D entries: builders with exact
// vertex and face counts, orientation and normals, and the byte layout.
//
// The show's object frame: x to the right, y down the screen, z towards the
// eye (a left-handed frame). The engine keeps a face when its corners run
// counter-clockwise on the screen, so a face's outward normal is
// (p2 - p0) x (p1 - p0).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vec.h"

namespace sg::content {

struct Mesh {
    std::vector<Vec3> vertices;
    std::vector<std::array<int, 3>> faces;
};

// Lathe about the y axis: `profile` gives (radius, y) of each ring from top to
// bottom, `segments` points per ring; the first and last rings are closed by
// fans. s segments and k rings: V = s k, F = 2 s k - 4.
Mesh lathe(const std::vector<Vec2>& profile, int segments, double phase = 0);

// Torus about the y axis (the ring lies in the x-z plane): `around` points on
// the ring of radius `ring_radius`, `tube` points on a tube section of radii
// (tube_radius, tube_height), the section turned by `tube_phase` radians.
// V = around * tube, F = 2 V.
Mesh torus(int around, int tube, double ring_radius, double tube_radius, double tube_height, double tube_phase = 0);

// A prism of the simple polygon `outline` (x, y; either winding) between
// z = z_front and z = z_back, its caps ear-clipped. n points: V = 2n, F = 4n - 4.
Mesh extrude(const std::vector<Vec2>& outline, double z_front, double z_back);

// Ear-clipping triangulation of a simple polygon; triangles are index triples
// in the polygon's own winding.
std::vector<std::array<int, 3>> triangulate(const std::vector<Vec2>& polygon);

// Volume in the show's orientation: positive when every face winds outwards.
double signed_volume(const Mesh& m);
// Every directed edge occurs once and its reverse once.
bool is_closed(const Mesh& m);
// Reverses every face if the volume is negative.
void orient_outward(Mesh& m);
// Angle-weighted outward unit normals per vertex.
std::vector<Vec3> vertex_normals(const Mesh& m);
// Outward unit normal of face f.
Vec3 face_normal(const Mesh& m, size_t f);

// Adds `piece` to `to` as a further part of the same mesh.
void append(Mesh& to, const Mesh& piece);

// Scales and centres the mesh so that its farthest vertex lies `radius` from
// the origin (the bounding box centre moves to the origin first).
void fit_radius(Mesh& m, double radius);

// Object3D bytes: 16-byte header (face_count, vertex_count, visible_count 0,
// reserved zero), 8-byte faces (corner0..2, tag 0), 8-byte vertices (x, y, z,
// aux 0), coordinates rounded to the nearest unit. With normals the vertex
// list doubles: record V + i holds the normal of vertex i, 127 units long,
// pointing into the object. That is the sense the engine's per-vertex light
// and environment map read: a face turned to the eye has its normal towards
// -z, so the fixed light (0, 10, -40) falls on it from above and in front,
// and its middle maps to the middle of the environment map.
std::vector<uint8_t> encode_object3d(const Mesh& m, bool with_normals);

// The parsed form, for checks and previews.
struct Object3DRecord {
    int face_count = 0, vertex_count = 0;
    std::vector<std::array<int, 4>> faces;     // corner0..2, tag
    std::vector<std::array<int, 4>> vertices;  // x, y, z, aux (signed)
};
constexpr int OBJ_FACE_COUNT = 0;
constexpr int OBJ_VERTEX_COUNT = 2;
constexpr int OBJ_VISIBLE_COUNT = 4;
constexpr int OBJ_HEADER_BYTES = 16;
constexpr int OBJ_RECORD_BYTES = 8;
// False when the bytes are too short for the counts they give.
bool decode_object3d(const std::vector<uint8_t>& bytes, Object3DRecord& out);

}  // namespace sg::content
