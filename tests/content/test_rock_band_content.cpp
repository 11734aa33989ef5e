// The rock-band flight's entries: the band's counts, heights, bounds and
// tags; a convex loop that keeps clear of every place the camera passes and
// turns its faces to it; texture coordinates that never make a face run the
// long way round the page; the rock page's colours and tiling; the sky map's
// colours and stars.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

#include "content/entries.h"
#include "content/mesh.h"
#include "content/rock_band_content.h"
#include "parts/rock_band.h"

namespace sg::content {
namespace {

constexpr int SECTIONS = 120;

Object3DRecord decoded(Entry entry) {
    Object3DRecord obj;
    EXPECT_TRUE(decode_object3d(make_entry(entry), obj));
    return obj;
}

Vec2 xz(const std::array<int, 4>& v) { return {double(v[0]), double(v[2])}; }

// Every place the camera stands: the path points and the quarter steps
// between them, in band coordinates.
std::vector<Vec2> camera_places() {
    std::vector<Vec2> out;
    for (int t = 0; t < 480; t += 2) {
        const RockFrame r = rock_band_frame(uint16_t(t), RockFrame{});
        out.push_back({-double(r.offset_x), -double(r.offset_z)});
    }
    return out;
}

double distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const double len2 = dot(ab, ab);
    const double t = len2 > 0 ? std::clamp(dot(p - a, ab) / len2, 0.0, 1.0) : 0;
    return length(p - (a + ab * t));
}

TEST(RockBand, CountsHeightsBoundsAndTags) {
    const Object3DRecord band = decoded(Entry::rock_band_object);
    ASSERT_EQ(band.face_count, 240);
    ASSERT_EQ(band.vertex_count, 240);
    int x0 = 1000, x1 = -1000, z0 = 1000, z1 = -1000;
    for (int i = 0; i < SECTIONS; ++i) {
        const auto& up = band.vertices[size_t(2 * i)];
        const auto& low = band.vertices[size_t(2 * i + 1)];
        EXPECT_EQ(up[1], 34) << i;
        EXPECT_EQ(low[1], -39) << i;
        const double apart = length(xz(up) - xz(low));
        EXPECT_GT(apart, 22) << i;
        EXPECT_LT(apart, 30) << i;
        for (const auto* v : {&up, &low}) {
            x0 = std::min(x0, (*v)[0]), x1 = std::max(x1, (*v)[0]);
            z0 = std::min(z0, (*v)[2]), z1 = std::max(z1, (*v)[2]);
        }
    }
    EXPECT_EQ(x0, -300);
    EXPECT_EQ(x1, 303);
    EXPECT_EQ(z0, -410);
    EXPECT_EQ(z1, 381);
    std::set<int> tags;
    for (const auto& f : band.faces) tags.insert(f[3]);
    EXPECT_EQ(tags.size(), 240u);
    EXPECT_EQ(*tags.begin(), 1);
    EXPECT_EQ(*tags.rbegin(), 240);
}

TEST(RockBand, ALoopThatNeverHidesItselfClearOfTheCameraWithItsFacesTurnedToIt) {
    const Object3DRecord band = decoded(Entry::rock_band_object);
    const std::vector<Vec2> places = camera_places();
    for (int edge = 0; edge < 2; ++edge) {
        SCOPED_TRACE(edge == 0 ? "upper edge" : "lower edge");
        std::vector<Vec2> loop;
        for (int i = 0; i < SECTIONS; ++i) {
            const Vec2 p = xz(band.vertices[size_t(2 * i + edge)]);
            if (loop.empty() || length(p - loop.back()) > 0) loop.push_back(p);
        }
        // From every place the camera passes, the sections follow each other
        // round it one way only: no stretch of the band can pass behind
        // another (the faces are drawn in stored order, unsorted).
        for (const Vec2& p : places) {
            int forward = 0, back = 0;
            for (size_t i = 0; i < loop.size(); ++i) {
                const Vec2 a = loop[i] - p, b = loop[(i + 1) % loop.size()] - p;
                const double turn = std::atan2(cross(a, b), dot(a, b));
                forward += turn > 0;
                back += turn < 0;
            }
            ASSERT_TRUE(forward == 0 || back == 0) << p.x << "," << p.y << ": " << forward << " / " << back;
        }
        // The camera stays inside the lower edge, at least 15 units from it.
        for (const Vec2& p : places) {
            double nearest = 1e9, winding = 0;
            for (size_t i = 0; i < loop.size(); ++i) {
                const Vec2 a = loop[i], b = loop[(i + 1) % loop.size()];
                nearest = std::min(nearest, distance_to_segment(p, a, b));
                winding += std::atan2(cross(a - p, b - p), dot(a - p, b - p));
            }
            EXPECT_NEAR(std::abs(winding), 2 * PI, 1e-6) << p.x << "," << p.y;
            EXPECT_GE(nearest, edge == 1 ? 15.0 : 40.0) << p.x << "," << p.y;
        }
    }
    // Each face (but the two that join coinciding sections) turns its front,
    // in the engine's sense, towards the camera's side of the band.
    const Mesh& mesh = rock_band().mesh;
    int degenerate = 0;
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
        const Vec3 n = face_normal(mesh, f);
        if (length(n) == 0) {
            ++degenerate;
            continue;
        }
        const Vec3 at = mesh.vertices[size_t(mesh.faces[f][0])];
        double nearest = 1e9;
        Vec2 towards{};
        for (const Vec2& p : places)
            if (length(p - Vec2{at.x, at.z}) < nearest) {
                nearest = length(p - Vec2{at.x, at.z});
                towards = p - Vec2{at.x, at.z};
            }
        EXPECT_GT(n.x * towards.x + n.z * towards.y, 0) << f;
    }
    EXPECT_EQ(degenerate, 4);
}

TEST(RockBand, TextureCoordinatesRunAlongWithoutALongWayRound) {
    const Object3DRecord band = decoded(Entry::rock_band_object);
    const Object3DRecord map = decoded(Entry::rock_band_map_object);
    ASSERT_EQ(map.face_count, 240);
    ASSERT_EQ(map.vertex_count, 240);
    int last_z = -1000;
    for (int i = 0; i < SECTIONS; ++i) {
        const auto& up = map.vertices[size_t(2 * i)];
        const auto& low = map.vertices[size_t(2 * i + 1)];
        EXPECT_EQ(up[0], -14) << i;
        EXPECT_EQ(low[0], 11) << i;
        EXPECT_EQ(up[2], low[2]) << i;
        EXPECT_GT(up[2], last_z) << i;
        last_z = up[2];
    }
    EXPECT_EQ(map.vertices[0][2], -126);
    EXPECT_EQ(last_z, 113);
    // The renderer takes v = 2z + 127 modulo 256 per corner and walks the
    // face between them: no face may span more than the closing quad's 34
    // texels (a wrap would make one span most of the page).
    auto v_of = [](int z) { return ((2 * z + 127) % 256 + 256) % 256; };
    // (The two pairs of faces between coinciding sections have no area and
    // draw nothing.)
    for (int f = 0; f < 240; ++f) {
        const auto& face = band.faces[size_t(f)];
        const Vec2 a = xz(band.vertices[size_t(face[0])]), b = xz(band.vertices[size_t(face[1])]),
                   c = xz(band.vertices[size_t(face[2])]);
        if (a.x == b.x && a.y == b.y) continue;
        if ((a.x == c.x && a.y == c.y) || (b.x == c.x && b.y == c.y)) continue;
        int lo = 256, hi = -1;
        for (int k = 0; k < 3; ++k) {
            const int v = v_of(map.vertices[size_t(map.faces[size_t(f)][size_t(k)])][2]);
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
        EXPECT_LE(hi - lo, 34) << f;
    }
    // Where v wraps, the two sections lie at one place in the band.
    int shared = 0;
    for (int i = 0; i + 1 < SECTIONS; ++i)
        if (v_of(map.vertices[size_t(2 * i)][2]) > v_of(map.vertices[size_t(2 * i + 2)][2])) {
            EXPECT_EQ(band.vertices[size_t(2 * i)], band.vertices[size_t(2 * i + 2)]) << i;
            ++shared;
        }
    EXPECT_EQ(shared, 2);
}

TEST(RockBandPages, TheRockTilesInItsColoursAndTheSkyIsNebulaAndStars) {
    const std::vector<uint8_t> rock = make_entry(Entry::rock_texture);
    ASSERT_EQ(rock.size(), 65'536u);
    for (uint8_t c : rock) ASSERT_GE(c, ROCK_TEXTURE_FIRST);
    // Tiling: the wrap from the last column (row) to the first is no
    // rougher than the steps inside the page, by brightness.
    auto bright = [](uint8_t c) {
        return ROCK_BAND_PALETTE[size_t(3 * c)] + ROCK_BAND_PALETTE[size_t(3 * c + 1)] + ROCK_BAND_PALETTE[size_t(3 * c + 2)];
    };
    for (int axis = 0; axis < 2; ++axis) {
        auto at = [&](int a, int b) { return bright(rock[size_t(axis == 0 ? b * 256 + a : a * 256 + b)]); };
        double inside = 0, wrap = 0;
        for (int b = 0; b < 256; ++b) {
            for (int a = 0; a < 255; ++a) inside += std::abs(at(a + 1, b) - at(a, b));
            wrap += std::abs(at(0, b) - at(255, b));
        }
        EXPECT_LE(wrap, 2.0 * inside / 255) << axis;
    }

    const std::vector<uint8_t> sky = make_entry(Entry::rock_band_sky);
    ASSERT_EQ(sky.size(), 65'536u);
    long stars = 0, ground_colour = 0, not_ground_above = 0;
    for (size_t i = 0; i < sky.size(); ++i) {
        const uint8_t c = sky[i];
        EXPECT_LE(c, ROCK_STAR_LAST) << i;
        if (i >= 32'768) {
            ground_colour += c == ROCK_GROUND_COLOUR;
            stars += c >= ROCK_STAR_FIRST;
        } else {
            not_ground_above += c != ROCK_GROUND_COLOUR;
        }
    }
    EXPECT_EQ(ground_colour, 0);
    EXPECT_GT(stars, 200);
    // Rows 0..127 are the part's to cover with the ground; the entry is
    // nebula there too.
    EXPECT_GT(not_ground_above, 30'000);
}

}  // namespace
}  // namespace sg::content
