// The trail-and-lens part's entries: the two flat objects (exact counts,
// closed and outward, lying in the x-z plane that the planar texture mapping
// reads, inside the texture page at their zoom), the ring triangulation of
// the hourglass frame's caps, the texture page in its three materials, and
// the mix table of the lens palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "content/entries.h"
#include "content/lens_trail_content.h"
#include "content/mesh.h"
#include "parts/lens_trail.h"

namespace sg::content {
namespace {

struct FlatObjectCase {
    const char* name;
    Entry entry;
    Mesh (*mesh)();
    int faces, vertices;
    size_t bytes;
    int texels_per_100_units;  // the part's map_mul / map_div, times 100
};

const FlatObjectCase OBJECTS[] = {
    {"medallion", Entry::lens_trail_object, medallion_mesh, 576, 294, 6'976, 100},
    {"hourglass_frame", Entry::lens_crossing_object, hourglass_frame_mesh, 328, 162, 3'936, 142},
};

class LensTrailObject : public ::testing::TestWithParam<FlatObjectCase> {};

TEST_P(LensTrailObject, EntryHasExactCountsAndNoNormals) {
    const FlatObjectCase& c = GetParam();
    const std::vector<uint8_t> bytes = make_entry(c.entry);
    ASSERT_EQ(bytes.size(), c.bytes);
    Object3DRecord r;
    ASSERT_TRUE(decode_object3d(bytes, r));
    EXPECT_EQ(r.face_count, c.faces);
    EXPECT_EQ(r.vertex_count, c.vertices);
    for (const auto& f : r.faces)
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(f[size_t(k)], 0);
            EXPECT_LT(f[size_t(k)], c.vertices);
        }
}

TEST_P(LensTrailObject, MeshIsClosedOutwardAndFlatInTheXZPlane) {
    const Mesh m = GetParam().mesh();
    EXPECT_TRUE(is_closed(m));
    EXPECT_GT(signed_volume(m), 0);
    double x = 0, y = 0, z = 0;
    for (const Vec3& v : m.vertices) {
        x = std::max(x, std::abs(v.x));
        y = std::max(y, std::abs(v.y));
        z = std::max(z, std::abs(v.z));
    }
    EXPECT_LT(y * 4, x);
    EXPECT_LT(y * 4, z);
}

TEST_P(LensTrailObject, PlanarTextureCoordinatesStayOnThePageWithoutWrapping) {
    // u = x * mul / div + 127 must stay in 0..255 for every vertex, or the
    // texture would wrap across the object.
    const FlatObjectCase& c = GetParam();
    Object3DRecord r;
    ASSERT_TRUE(decode_object3d(make_entry(c.entry), r));
    for (const auto& v : r.vertices)
        for (int axis : {0, 2}) {
            const int u = v[size_t(axis)] * c.texels_per_100_units / 100 + 127;
            EXPECT_GE(u, 0);
            EXPECT_LE(u, 255);
        }
}

INSTANTIATE_TEST_SUITE_P(Entries, LensTrailObject, ::testing::ValuesIn(OBJECTS),
                         [](const ::testing::TestParamInfo<FlatObjectCase>& p) { return std::string(p.param.name); });

double polygon_area(const std::vector<Vec2>& pts, const std::vector<int>& loop) {
    double a = 0;
    for (size_t k = 0; k < loop.size(); ++k) {
        const Vec2 p = pts[size_t(loop[k])], q = pts[size_t(loop[(k + 1) % loop.size()])];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

TEST(ZipLoops, FillsTheRingExactlyOnceWithCounterClockwiseTriangles) {
    // A square around an off-centre circle: the triangles cover the ring
    // between them with no overlap and no gap, so their areas add up to it.
    std::vector<Vec2> pts = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    std::vector<int> outer, inner;
    for (int k = 0; k < 8; ++k) outer.push_back(k);
    for (int k = 0; k < 13; ++k) {
        const double a = 2 * PI * (k + 0.3) / 13;
        inner.push_back(int(pts.size()));
        pts.push_back({0.2 + 0.4 * std::cos(a), -0.1 + 0.5 * std::sin(a)});
    }
    const auto tris = zip_loops(pts, outer, inner, {0.2, -0.1});
    ASSERT_EQ(tris.size(), outer.size() + inner.size());
    double total = 0;
    for (const auto& t : tris) {
        const Vec2 a = pts[size_t(t[0])], b = pts[size_t(t[1])], c = pts[size_t(t[2])];
        const double area = ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
        EXPECT_GT(area, 0);
        total += area;
    }
    EXPECT_NEAR(total, polygon_area(pts, outer) - polygon_area(pts, inner), 1e-9);
}

TEST(HourglassFrame, CapsCoverTheFrameButNotItsOpenings) {
    // The faces turned towards +y project onto the x-z plane as the frame
    // outline less its two openings, once: overlapping cap triangles would
    // count some of it twice, and the upward and downward caps must match.
    const Mesh m = hourglass_frame_mesh();
    double up = 0, down = 0, width = 0, height = 0;
    for (const Vec3& v : m.vertices) {
        width = std::max(width, std::abs(v.x));
        height = std::max(height, std::abs(v.z));
    }
    for (size_t f = 0; f < m.faces.size(); ++f) {
        const auto& t = m.faces[f];
        const Vec3 a = m.vertices[size_t(t[0])], b = m.vertices[size_t(t[1])], c = m.vertices[size_t(t[2])];
        const double area = std::abs((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x)) / 2;
        const Vec3 n = face_normal(m, f);
        if (n.y > 0.99) up += area;
        if (n.y < -0.99) down += area;
    }
    const double box = 4 * width * height;
    EXPECT_NEAR(up, down, 1e-6 * box);
    // The rounded outline fills about 0.9 of its box, the openings take
    // about a third of it.
    EXPECT_GT(up, 0.45 * box);
    EXPECT_LT(up, 0.75 * box);
}

TEST(MedallionTexture, ShowsStoneLapisAndGoldWhereTheMedallionLies) {
    const std::vector<uint8_t> page = make_entry(Entry::lens_texture);
    ASSERT_EQ(page.size(), 65'536u);
    // Ramps of the lens palette: 0..127 night and lapis, 128..191 gold,
    // 192..255 stone.
    int lapis = 0, gold = 0, stone = 0, black = 0;
    std::set<uint8_t> colours;
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) {
            const uint8_t c = page[size_t(v) * 256 + size_t(u)];
            colours.insert(c);
            black += c == 0;
            const int dx = u - 127, dz = v - 127;
            if (dx * dx + dz * dz > 78 * 78) continue;  // the disc
            lapis += c < 128;
            gold += c >= 128 && c < 192;
            stone += c >= 192;
        }
    const int disc = lapis + gold + stone;
    EXPECT_GT(lapis, disc / 5);
    EXPECT_GT(gold, disc / 20);
    EXPECT_GT(stone, disc / 20);
    EXPECT_EQ(black, 0);  // colour 0 is what the trail fades through
    EXPECT_GT(colours.size(), 60u);
}

TEST(LensMixTable, IsTheLensPalettesMixTable) {
    const std::vector<uint8_t> t = make_entry(Entry::lens_mix_table);
    ASSERT_EQ(t.size(), 65'536u);
    for (int h = 0; h < 256; ++h) {
        ASSERT_EQ(t[size_t(h) * 257], h);
        for (int l = 0; l < h; ++l) ASSERT_EQ(t[size_t(h) * 256 + size_t(l)], t[size_t(l) * 256 + size_t(h)]);
    }
    // Mixing with black halves the brightness: sand ends darker, never brighter.
    auto brightness = [](int c) {
        return LENS_PALETTE[size_t(3 * c)] + LENS_PALETTE[size_t(3 * c + 1)] + LENS_PALETTE[size_t(3 * c + 2)];
    };
    for (int c = 1; c < 256; ++c) EXPECT_LE(brightness(t[size_t(c) * 256]), brightness(c)) << c;
}

}  // namespace
}  // namespace sg::content
