// The reflecting object's and the interlude's entries: the objects' exact
// counts, closure and the shiny object's planar texture rows, the texture's
// and the pictures' colours, the mix table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "content/entries.h"
#include "content/mesh.h"
#include "content/reflection_content.h"
#include "engine3d/engine3d.h"
#include "parts/picture_interlude.h"
#include "parts/reflection.h"

namespace sg::content {
namespace {

TEST(ReflectionObjects, CountsClosureAndNormalsAreTheEntries) {
    const struct {
        Entry entry;
        int faces, vertex_records;
        bool closed_pieces;
    } cases[] = {{Entry::reflection_mirrored_object, 332, 170, true}, {Entry::reflection_shiny_object, 224, 228, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(entry_index(c.entry));
        Object3DRecord obj;
        ASSERT_TRUE(decode_object3d(make_entry(c.entry), obj));
        EXPECT_EQ(obj.face_count, c.faces);
        EXPECT_EQ(obj.vertex_count, c.vertex_records);
        for (const auto& f : obj.faces)
            for (int k = 0; k < 3; ++k) {
                ASSERT_GE(f[size_t(k)], 0);
                ASSERT_LT(f[size_t(k)], c.entry == Entry::reflection_shiny_object ? 114 : 170);
            }
    }
    for (const Mesh& m : {sandglass_mesh(), bead_mesh()}) {
        EXPECT_TRUE(is_closed(m));
        EXPECT_GT(signed_volume(m), 0);
    }
}

TEST(ReflectionObjects, TheMirroredObjectsDepthShadesStayInTheirBlock) {
    // Object M turns about its origin and is drawn at scale 230 from 500
    // units with shades 64 + 16 + sz * 16 / 220: a vertex at distance r
    // ranges over sz = 230 * (+-r) / (500 -+ r), nearest and farthest.
    constexpr double VIEW_DISTANCE = 500;
    constexpr uint8_t SHADE_RANGE = 32;
    constexpr uint16_t DEPTH_RANGE = 220;
    Object3DRecord obj;
    ASSERT_TRUE(decode_object3d(make_entry(Entry::reflection_mirrored_object), obj));
    double farthest = 0;
    for (const auto& v : obj.vertices) farthest = std::max(farthest, std::hypot(v[0], v[1], v[2]));
    for (double r : {farthest, -farthest}) {
        const auto sz = int16_t(MIRRORED_SCALE * r / (VIEW_DISTANCE - r));
        const int shade = engine3d::depth_to_shade(sz, SHADE_RANGE, DEPTH_RANGE) + REFLECTION_DEPTH_FIRST;
        EXPECT_GE(shade, REFLECTION_DEPTH_FIRST) << r;
        EXPECT_LE(shade, REFLECTION_DEPTH_LAST) << r;
    }
}

TEST(ReflectionObjects, TheShinyObjectsPlanarRowsStayClearOfTheBandsLastBytes) {
    // v = z * 70 / 100 + 127 (truncated) must be at least 15 at every vertex.
    Object3DRecord obj;
    ASSERT_TRUE(decode_object3d(make_entry(Entry::reflection_shiny_object), obj));
    for (int i = 0; i < obj.vertex_count / 2; ++i) {
        const int z = obj.vertices[size_t(i)][2];
        EXPECT_GE(z, -161) << i;
        EXPECT_LE(z, 184) << i;
        EXPECT_GE(uint8_t(z * 70 / 100 + 127), 15) << i;
    }
    // The normals' records: 127 units long (within rounding).
    for (int i = obj.vertex_count / 2; i < obj.vertex_count; ++i) {
        const auto& v = obj.vertices[size_t(i)];
        const double len = std::sqrt(double(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        EXPECT_NEAR(len, 127, 1.5) << i;
    }
}

TEST(ReflectionPictures, ColoursKeepToTheirRanges) {
    const auto texture = make_entry(Entry::reflection_texture);
    ASSERT_EQ(texture.size(), 65'536u);
    std::array<int, 256> used{};
    for (uint8_t c : texture) ++used[c];
    for (int c = 0; c < 256; ++c)
        if (c < REFLECTION_TEXTURE_FIRST || c > REFLECTION_TEXTURE_LAST) {
            EXPECT_EQ(used[size_t(c)], 0) << c;
        }

    // The band: black background, monuments in the stone ramp, black above
    // the tallest obelisk.
    const auto band = make_entry(Entry::reflection_band);
    ASSERT_EQ(band.size(), 38'400u);
    long black = 0;
    for (size_t i = 0; i < band.size(); ++i) {
        black += band[i] == 0;
        if (band[i] != 0) {
            EXPECT_GE(band[i], 97) << i;
            EXPECT_LE(band[i], 159) << i;
        }
    }
    EXPECT_GT(black, 38'400 / 4);
    EXPECT_LT(black, 38'400 * 3 / 4);
    for (size_t i = 0; i < 320; ++i) EXPECT_EQ(band[i], 0) << i;

    // The interlude picture uses every colour.
    const auto picture = make_entry(Entry::interlude_picture);
    ASSERT_EQ(picture.size(), 307'200u);
    std::array<bool, 256> seen{};
    for (uint8_t c : picture) seen[c] = true;
    for (int c = 0; c < 256; ++c) EXPECT_TRUE(seen[size_t(c)]) << "colour " << c << " unused";
}

TEST(ReflectionMixTable, IsSymmetricAndKeepsEachColour) {
    const auto t = make_entry(Entry::reflection_mix_table);
    ASSERT_EQ(t.size(), 65'536u);
    for (int h = 0; h < 256; ++h) {
        EXPECT_EQ(t[size_t(h * 257)], h);
        for (int l = 0; l < h; ++l) ASSERT_EQ(t[size_t(h * 256 + l)], t[size_t(l * 256 + h)]) << h << "," << l;
    }
}

TEST(ReflectionPalettes, FactorsAboveTheTopGiveThePaletteItself) {
    // Every component at most 63, so the interlude's last fade-in factor
    // (260) gives the palette itself; the depth shades 64..96 run dark to
    // light.
    for (uint8_t v : INTERLUDE_PALETTE) EXPECT_LE(v, 63);
    for (uint8_t v : REFLECTION_PALETTE) EXPECT_LE(v, 63);
    auto lum = [](int i) {
        return REFLECTION_PALETTE[size_t(3 * i)] + REFLECTION_PALETTE[size_t(3 * i + 1)] +
               REFLECTION_PALETTE[size_t(3 * i + 2)];
    };
    for (int i = REFLECTION_DEPTH_FIRST; i < REFLECTION_DEPTH_LAST; ++i) EXPECT_LT(lum(i), lum(i + 1)) << i;
}

}  // namespace
}  // namespace sg::content
