// The endless zoom's and the blended object's entries: the transparent texel
// alone at each picture's centre with the night round it and at the rim, the
// emblem's counts and extent, the pages' colour ranges, the mix table, and
// the closing and final pictures as one painting in two palettes.
#include <gtest/gtest.h>

#include <cmath>

#include "content/blended_object_content.h"
#include "content/color.h"
#include "content/entries.h"
#include "content/mesh.h"
#include "parts/blended_object.h"
#include "parts/endless_zoom.h"

namespace sg::content {
namespace {

TEST(ZoomPictures, OneTransparentTexelAtTheCentreInTheNight) {
    for (Entry entry : {Entry::zoom_picture_0, Entry::zoom_picture_1, Entry::zoom_picture_2}) {
        SCOPED_TRACE(entry_index(entry));
        const auto p = make_entry(entry);
        ASSERT_EQ(p.size(), 65'536u);
        EXPECT_EQ(std::count(p.begin(), p.end(), uint8_t(0)), 1);
        EXPECT_EQ(p[128 * 256 + 128], 0);
        // Its eight neighbours and everything past radius 128 are the night,
        // so that the picture inside meets this one without a seam.
        for (int v = 127; v <= 129; ++v)
            for (int u = 127; u <= 129; ++u)
                if (u != 128 || v != 128) {
                    EXPECT_EQ(p[size_t(v * 256 + u)], ZOOM_NIGHT) << u << "," << v;
                }
        long lit = 0;
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u) {
                const double r = std::hypot(u + 0.5 - 128.5, v + 0.5 - 128.5);
                if (r > 128.5) {
                    ASSERT_EQ(p[size_t(v * 256 + u)], ZOOM_NIGHT) << u << "," << v;
                }
                lit += p[size_t(v * 256 + u)] != ZOOM_NIGHT;
            }
        EXPECT_GT(lit, 65'536 / 2);  // a picture, not the night
    }
}

TEST(EmblemObject, ThreeClosedPiecesOfTheEntrysCountsWithinTheTexture) {
    const EmblemOutlines o = emblem_outlines();
    EXPECT_EQ(o.top_bar.size() + o.glass.size() + o.bottom_bar.size(), 63u);
    const Mesh mesh = emblem_mesh();
    EXPECT_TRUE(is_closed(mesh));
    EXPECT_GT(signed_volume(mesh), 0);
    Object3DRecord obj;
    const auto bytes = make_entry(Entry::blended_object);
    ASSERT_EQ(bytes.size(), 3'952u);
    ASSERT_TRUE(decode_object3d(bytes, obj));
    EXPECT_EQ(obj.face_count, 240);
    EXPECT_EQ(obj.vertex_count, 252);
    for (int i = 0; i < 126; ++i) {
        const auto& v = obj.vertices[size_t(i)];
        EXPECT_TRUE(v[1] == -24 || v[1] == 25) << i;
        // Planar coordinates x + 127 and z + 127 stay on the page unwrapped.
        EXPECT_GE(v[0], -127) << i;
        EXPECT_LE(v[0], 128) << i;
        EXPECT_GE(v[2], -127) << i;
        EXPECT_LE(v[2], 128) << i;
        const auto& n = obj.vertices[size_t(126 + i)];
        EXPECT_NEAR(std::sqrt(double(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])), 127, 1.5) << i;
    }
}

TEST(BlendedPages, TexturesKeepToTheirRampsAndTheMixTableIsSymmetric) {
    const struct {
        Entry entry;
        int first, last;
    } pages[] = {{Entry::blended_planar_texture, BLENDED_PLANAR_FIRST, BLENDED_PLANAR_LAST},
                 {Entry::blended_env_texture, BLENDED_ENV_FIRST, BLENDED_ENV_LAST}};
    for (const auto& pg : pages) {
        const auto p = make_entry(pg.entry);
        ASSERT_EQ(p.size(), 65'536u);
        for (uint8_t c : p) {
            ASSERT_GE(c, pg.first) << entry_index(pg.entry);
            ASSERT_LE(c, pg.last) << entry_index(pg.entry);
        }
    }
    const auto t = make_entry(Entry::blended_mix_table);
    EXPECT_EQ(t[0], 0);
    for (int h = 0; h < 256; ++h) {
        ASSERT_EQ(t[size_t(h * 257)], h);
        for (int l = 0; l < h; ++l) ASSERT_EQ(t[size_t(h * 256 + l)], t[size_t(l * 256 + h)]) << h << "," << l;
    }
}

TEST(BlendedPictures, TheClosingAndTheFinalPictureAreOnePainting) {
    const auto closing = make_entry(Entry::blended_closing_picture), final_picture = make_entry(Entry::blended_final_picture);
    ASSERT_EQ(closing.size(), 64'000u);
    ASSERT_EQ(final_picture.size(), 64'000u);
    // Compared in 8x8 blocks (the dithers differ pixel by pixel): the mean
    // colours agree closely everywhere.
    double worst = 0;
    for (int by = 0; by < 25; ++by)
        for (int bx = 0; bx < 40; ++bx) {
            Rgb a{0, 0, 0}, b{0, 0, 0};
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const size_t i = size_t((by * 8 + y) * 320 + bx * 8 + x);
                    a += palette_srgb(BLENDED_SCENE_PALETTE, closing[i]);
                    b += palette_srgb(BLENDED_PICTURE_PALETTE, final_picture[i]);
                }
            const Rgb d = (a - b) * (1.0 / 64);
            worst = std::max({worst, std::abs(d.x), std::abs(d.y), std::abs(d.z)});
        }
    EXPECT_LT(worst, 0.08);
}

}  // namespace
}  // namespace sg::content
