// Small meshes built in code for the engine's image tests and benchmarks,
// written in the Object3D layout.
//
// Winding: a face is kept by the cull when its corners run counter-clockwise
// on the screen; seen from outside, that is cross(b - a, c - a) pointing into
// the object. Normals (lathe) are stored pointing into the object, about 127
// units long: the fixed light (0, 10, -40) and the environment map's
// 60 - nz both favour normals whose depth points away from the eye, so a
// face turned to the viewer is lit and mapped through its inward normal.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine3d/object3d.h"

namespace sg::engine3d::test {

struct Mesh {
    std::vector<std::array<int16_t, 3>> vertices;  // normals, if any, in the second half
    std::vector<std::array<uint16_t, 3>> faces;

    void write(std::span<uint8_t, 65536> buffer) const {
        ObjectView o(buffer);
        o.set_face_count(uint16_t(faces.size()));
        o.set_vertex_count(uint16_t(vertices.size()));
        o.set_visible_count(0);
        for (int i = 6; i < 16; ++i) buffer[size_t(i)] = 0;
        for (size_t f = 0; f < faces.size(); ++f) o.set_face(uint32_t(f), faces[f][0], faces[f][1], faces[f][2], 0);
        for (size_t v = 0; v < vertices.size(); ++v)
            o.set_vertex(uint32_t(v), vertices[v][0], vertices[v][1], vertices[v][2]);
    }
};

inline int16_t round16(double v) { return int16_t(std::lround(v)); }

// A surface of revolution about the y axis (y grows downwards on screen)
// through the profile points (radius, y), `segments` around, with inward
// normals in the second half of the vertex list.
inline Mesh lathe(const std::vector<std::pair<double, double>>& profile, int segments) {
    const double two_pi = 6.283185307179586;
    const int p = int(profile.size());
    Mesh m;
    std::vector<std::array<int16_t, 3>> normals;
    for (int i = 0; i < p; ++i) {
        const auto& prev = profile[size_t(i > 0 ? i - 1 : i)];
        const auto& next = profile[size_t(i + 1 < p ? i + 1 : i)];
        const double dr = next.first - prev.first, dy = next.second - prev.second;
        const double len = std::sqrt(dr * dr + dy * dy);
        // Outward normal in the (radius, y) plane is (dy, -dr); stored inward.
        const double nr = len > 0 ? -dy / len : -1, ny = len > 0 ? dr / len : 0;
        for (int j = 0; j < segments; ++j) {
            const double a = two_pi * j / segments;
            const double r = profile[size_t(i)].first;
            m.vertices.push_back({round16(r * std::cos(a)), round16(profile[size_t(i)].second), round16(r * std::sin(a))});
            normals.push_back({round16(127 * nr * std::cos(a)), round16(127 * ny), round16(127 * nr * std::sin(a))});
        }
    }
    m.vertices.insert(m.vertices.end(), normals.begin(), normals.end());
    for (int i = 0; i + 1 < p; ++i) {
        for (int j = 0; j < segments; ++j) {
            const int k = (j + 1) % segments;
            const auto a = uint16_t(i * segments + j), b = uint16_t(i * segments + k);
            const auto c = uint16_t((i + 1) * segments + k), d = uint16_t((i + 1) * segments + j);
            m.faces.push_back({a, b, c});
            m.faces.push_back({a, c, d});
        }
    }
    return m;
}

// An hourglass: two bulbs on a narrow waist, flat caps at both ends.
inline Mesh hourglass(int segments = 24) {
    return lathe({{0, -100}, {60, -100}, {70, -92}, {68, -80}, {55, -60}, {35, -35}, {18, -10},
                  {18, 10}, {35, 35}, {55, 60}, {68, 80}, {70, 92}, {60, 100}, {0, 100}},
                 segments);
}

// A cube of half-size h centred on the origin, two triangles a side.
inline Mesh cube(int16_t h) {
    Mesh m;
    for (int i = 0; i < 8; ++i)
        m.vertices.push_back({int16_t(i & 1 ? h : -h), int16_t(i & 2 ? h : -h), int16_t(i & 4 ? h : -h)});
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    auto add = [&](int a, int b, int c) {
        // Orient so that cross(b - a, c - a) points into the cube.
        const auto& A = m.vertices[size_t(a)];
        const auto& B = m.vertices[size_t(b)];
        const auto& C = m.vertices[size_t(c)];
        const long e1[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
        const long e2[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
        const long n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const long out = n[0] * (A[0] + B[0] + C[0]) + n[1] * (A[1] + B[1] + C[1]) + n[2] * (A[2] + B[2] + C[2]);
        if (out > 0) std::swap(b, c);
        m.faces.push_back({uint16_t(a), uint16_t(b), uint16_t(c)});
    };
    for (const auto& q : quads) {
        add(q[0], q[1], q[2]);
        add(q[0], q[2], q[3]);
    }
    return m;
}

}  // namespace sg::engine3d::test
