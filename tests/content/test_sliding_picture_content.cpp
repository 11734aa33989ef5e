// The sliding picture's entries: the hourglass object's counts, bounds and
// normals, and the painting's two halves meeting as one picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "content/color.h"
#include "content/entries.h"
#include "content/mesh.h"
#include "content/sliding_picture_content.h"
#include "parts/sliding_picture.h"

namespace sg::content {
namespace {

TEST(JewelledHourglass, HasTheEntrysCountsBoundsAndNormals) {
    Object3DRecord obj;
    ASSERT_TRUE(decode_object3d(make_entry(Entry::sliding_object), obj));
    ASSERT_EQ(obj.face_count, 1'924);
    ASSERT_EQ(obj.vertex_count, 2'204);
    for (const auto& f : obj.faces)
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(f[size_t(k)], 0);
            ASSERT_LT(f[size_t(k)], 1'102);  // the faces use the first half only
        }
    for (int i = 0; i < 1'102; ++i)
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(obj.vertices[size_t(i)][size_t(k)], -369) << i;
            ASSERT_LE(obj.vertices[size_t(i)][size_t(k)], 368) << i;
        }
    for (int i = 1'102; i < 2'204; ++i) {
        const auto& v = obj.vertices[size_t(i)];
        EXPECT_NEAR(std::sqrt(double(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])), 127, 1.5) << i;
    }
    // Upright about (0, -44): every vertex's distance from that axis is the
    // same at every turn, so the part's rotation spins it in place.
    const Mesh m = jewelled_hourglass_mesh();
    double far = 0;
    for (const Vec3& v : m.vertices) far = std::max(far, std::hypot(v.x, v.y - HOURGLASS_AXIS_Y));
    EXPECT_LT(far, 240);
    EXPECT_GT(far, 200);
}

TEST(SlidingPictureContent, TheTwoHalvesMeetAsOnePicture) {
    const std::vector<uint8_t> picture = make_entry(Entry::sliding_picture);
    ASSERT_EQ(picture.size(), 128'000u);
    // The step from row 199 (the last of the first half) to row 200 is no
    // rougher than the picture's usual step between rows.
    auto row_step = [&](int y) {
        double d = 0;
        for (int x = 0; x < 320; ++x)
            d += std::sqrt(oklab_distance_sq(palette_oklab(SLIDING_PICTURE_PALETTE, picture[size_t(y * 320 + x)]),
                                             palette_oklab(SLIDING_PICTURE_PALETTE, picture[size_t((y + 1) * 320 + x)])));
        return d;
    };
    std::vector<double> steps;
    for (int y = 0; y < 399; ++y) steps.push_back(row_step(y));
    const double seam = row_step(199);
    std::sort(steps.begin(), steps.end());
    EXPECT_LE(seam, 2 * steps[steps.size() / 2]);
    // A painting in most of the palette's colours.
    std::array<int, 256> used{};
    for (uint8_t c : picture) ++used[c];
    EXPECT_GT(std::count_if(used.begin(), used.end(), [](int n) { return n > 0; }), 200);
}

}  // namespace
}  // namespace sg::content
