// Mesh builders: counts, closedness, and the orientation the engine's cull
// expects (corners counter-clockwise on a screen whose y grows downwards).
#include <gtest/gtest.h>

#include "content/mesh.h"

namespace sg::content {
namespace {

// The engine's back-face test on an orthographic view along -z (the eye at +z).
bool kept_by_cull(const Mesh& m, const std::array<int, 3>& f) {
    const Vec3& a = m.vertices[static_cast<size_t>(f[0])];
    const Vec3& b = m.vertices[static_cast<size_t>(f[1])];
    const Vec3& c = m.vertices[static_cast<size_t>(f[2])];
    return (a.x - b.x) * (c.y - b.y) - (c.x - b.x) * (a.y - b.y) >= 0;
}

TEST(Mesh, CountsOfEachBuilder) {
    struct Case {
        Mesh m;
        size_t v, f;
    };
    std::vector<Vec2> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<Vec2> l_shape = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    Case cases[] = {
        {lathe({{1, -1}, {0.5, 0}, {1, 1}}, 16), 48, 2 * 48 - 4},
        {lathe({{1, -1}, {0.8, -0.5}, {0.2, 0}, {0.2, 0.1}, {0.8, 0.5}, {1, 1}}, 16), 96, 188},
        {torus(19, 4, 1, 0.3, 0.3), 76, 152},
        {extrude(square, 0.5, -0.5), 8, 12},
        {extrude(l_shape, 0.5, -0.5), 12, 20},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.m.vertices.size(), c.v);
        EXPECT_EQ(c.m.faces.size(), c.f);
        EXPECT_TRUE(is_closed(c.m));
        EXPECT_GT(signed_volume(c.m), 0);
    }
}

TEST(Mesh, FacesTurnedToTheEyeAreKeptByTheCull) {
    // A unit cube: the face at z = +0.5 looks at the eye and must be kept,
    // the one at z = -0.5 must be culled.
    Mesh cube = extrude({{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}, 0.5, -0.5);
    int front_kept = 0, back_kept = 0;
    for (size_t f = 0; f < cube.faces.size(); ++f) {
        Vec3 n = face_normal(cube, f);
        if (n.z > 0.9) front_kept += kept_by_cull(cube, cube.faces[f]);
        if (n.z < -0.9) back_kept += kept_by_cull(cube, cube.faces[f]);
    }
    EXPECT_EQ(front_kept, 2);
    EXPECT_EQ(back_kept, 0);
}

TEST(Mesh, BrokenMeshIsNotClosed) {
    Mesh m = torus(5, 3, 1, 0.3, 0.3);
    m.faces.pop_back();
    EXPECT_FALSE(is_closed(m));
    Mesh twice = torus(5, 3, 1, 0.3, 0.3);
    twice.faces.push_back(twice.faces.front());
    EXPECT_FALSE(is_closed(twice));
}

TEST(Mesh, EncodeDecodeRoundTrip) {
    Mesh m = lathe({{100, -100}, {50, 0}, {100, 100}}, 8);
    std::vector<uint8_t> b = encode_object3d(m, true);
    ASSERT_EQ(b.size(), 16u + 8u * (m.faces.size() + 2 * m.vertices.size()));
    Object3DRecord r;
    ASSERT_TRUE(decode_object3d(b, r));
    EXPECT_EQ(r.face_count, int(m.faces.size()));
    EXPECT_EQ(r.vertex_count, int(2 * m.vertices.size()));
    EXPECT_EQ(r.vertices[3][0], int(std::lround(m.vertices[3].x)));
    b.pop_back();
    EXPECT_FALSE(decode_object3d(b, r));
}

}  // namespace
}  // namespace sg::content
