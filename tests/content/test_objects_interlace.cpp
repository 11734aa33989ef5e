// The interlaced-objects part's three meshes: exact counts, closed and
// outward, in range, normals of length about 127 in the second half, and the
// engine's culling keeping the faces turned to the eye.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "content/mesh.h"
#include "content/objects_interlace.h"

namespace sg::content {
namespace {

struct ObjectCase {
    const char* name;
    std::vector<uint8_t> (*make)();
    int faces, vertices;  // vertices counts both halves
    size_t bytes;
};

const ObjectCase CASES[] = {
    {"hourglass", make_hourglass_object, 188, 192, 3056},
    {"ring", make_ring_object, 152, 152, 2448},
    {"star", make_star_object, 188, 192, 3056},
};

class InterlaceObject : public ::testing::TestWithParam<ObjectCase> {};

TEST_P(InterlaceObject, HasExactLayoutAndCounts) {
    const ObjectCase& c = GetParam();
    std::vector<uint8_t> bytes = c.make();
    ASSERT_EQ(bytes.size(), c.bytes);
    Object3DRecord r;
    ASSERT_TRUE(decode_object3d(bytes, r));
    EXPECT_EQ(r.face_count, c.faces);
    EXPECT_EQ(r.vertex_count, c.vertices);
    for (int i = 4; i < 16; ++i) EXPECT_EQ(bytes[static_cast<size_t>(i)], 0) << "header byte " << i;
    for (const auto& f : r.faces) EXPECT_EQ(f[3], 0);
    for (const auto& v : r.vertices) {
        EXPECT_EQ(v[3], 0);
        for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(v[static_cast<size_t>(k)]), 410);
    }
}

TEST_P(InterlaceObject, FacesUseFirstHalfAndNormalsAre127Long) {
    Object3DRecord r;
    ASSERT_TRUE(decode_object3d(GetParam().make(), r));
    const int half = r.vertex_count / 2;
    for (const auto& f : r.faces)
        for (int k = 0; k < 3; ++k) EXPECT_LT(f[static_cast<size_t>(k)], half);
    for (int i = half; i < r.vertex_count; ++i) {
        const auto& n = r.vertices[static_cast<size_t>(i)];
        double len = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
        EXPECT_NEAR(len, 127, 1.5) << "normal " << i - half;
    }
}

TEST_P(InterlaceObject, StoredMeshIsClosedWithPositiveVolume) {
    Object3DRecord r;
    ASSERT_TRUE(decode_object3d(GetParam().make(), r));
    Mesh m;
    for (int i = 0; i < r.vertex_count / 2; ++i) {
        const auto& v = r.vertices[static_cast<size_t>(i)];
        m.vertices.push_back({double(v[0]), double(v[1]), double(v[2])});
    }
    for (const auto& f : r.faces) m.faces.push_back({f[0], f[1], f[2]});
    EXPECT_TRUE(is_closed(m));
    EXPECT_GT(signed_volume(m), 0);
    // No two vertices rounded onto one point, so no face collapsed.
    std::map<std::array<double, 3>, int> seen;
    for (const Vec3& v : m.vertices) {
        std::array<double, 3> key{v.x, v.y, v.z};
        EXPECT_EQ(seen[key]++, 0);
    }
}

TEST_P(InterlaceObject, StoredNormalsPointIntoTheBody) {
    // The engine's light (0, 10, -40) must light a face turned to the eye:
    // its stored normal points away from the eye, into the object.
    Object3DRecord r;
    ASSERT_TRUE(decode_object3d(GetParam().make(), r));
    Mesh m = GetParam().make == make_hourglass_object ? hourglass_mesh()
             : GetParam().make == make_ring_object    ? ring_mesh()
                                                      : star_mesh();
    std::vector<Vec3> outward = vertex_normals(m);
    const int half = r.vertex_count / 2;
    for (int i = 0; i < half; ++i) {
        const auto& n = r.vertices[static_cast<size_t>(half + i)];
        EXPECT_LT(dot(Vec3{double(n[0]), double(n[1]), double(n[2])}, outward[static_cast<size_t>(i)]), -120);
    }
}

INSTANTIATE_TEST_SUITE_P(All, InterlaceObject, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<ObjectCase>& p) { return std::string(p.param.name); });

TEST(InterlaceObjects, GeneratorsAreDeterministic) {
    for (const ObjectCase& c : CASES) EXPECT_EQ(c.make(), c.make()) << c.name;
}

TEST(InterlaceObjects, AreThreeDifferentShapes) {
    EXPECT_NE(make_hourglass_object(), make_star_object());
}

}  // namespace
}  // namespace sg::content
