// transform_object: rotation order and widths, projection, near clamp, both
// depth modes, culling, the Shell sort and the face shades.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace sg::engine3d::test {
namespace {

TEST(SineTable, EveryEntryIsTheRoundedSine) {
    for (int i = 0; i < 4096; ++i) {
        const long double exact = 1023.0L * std::sin(2.0L * 3.14159265358979323846264338327950288L * i / 4096.0L);
        ASSERT_EQ(sine_table[size_t(i)], int16_t(std::lround(exact))) << "entry " << i;
    }
    EXPECT_EQ(sine_table[1024], 1023);
    EXPECT_EQ(sine_table[3072], -1023);
    EXPECT_EQ(cos_of(0), 1023);
    EXPECT_EQ(sin_of(0x4000), 1023);
    EXPECT_EQ(cos_of(0x4000), 0);
    EXPECT_EQ(cos_of(0xC000), 0);
    EXPECT_EQ(sin_of(0x000F), 0);  // the low four bits of an angle are not looked at
    EXPECT_EQ(sin_of(0x0010), sine_table[1]);
}

// The recipe every tabulated sine of the show uses: within a few units in
// the last place of the host's sine (whose argument is the inexact one),
// and exact where the symmetries are.
TEST(SineOfTurnFraction, MatchesTheHostSineAndKeepsTheSymmetriesExact) {
    for (int64_t d : {100, 160, 256, 4096})
        for (int64_t n = -d; n <= 2 * d; ++n)
            ASSERT_NEAR(sine_of_turn_fraction(n, d), std::sin(2 * M_PI * double(n) / double(d)), 2e-15) << n << "/" << d;
    EXPECT_EQ(sine_of_turn_fraction(0, 256), 0.0);
    EXPECT_EQ(sine_of_turn_fraction(128, 256), 0.0);
    EXPECT_DOUBLE_EQ(sine_of_turn_fraction(64, 256), 1.0);
    EXPECT_EQ(sine_of_turn_fraction(192, 256), -sine_of_turn_fraction(64, 256));
    EXPECT_EQ(sine_of_turn_fraction(-64, 256), sine_of_turn_fraction(192, 256));
    EXPECT_EQ(sine_of_turn_fraction(37, 160), sine_of_turn_fraction(80 - 37, 160));
    EXPECT_EQ(sine_of_turn_fraction(37 + 80, 160), -sine_of_turn_fraction(37, 160));
}

TEST(Isqrt, FloorOfTheRoot) {
    struct Case {
        uint32_t s, root;
    };
    const Case cases[] = {{0, 0},     {1, 1},          {2, 1},          {3, 1},
                          {4, 2},     {15, 3},         {16, 4},         {1681, 41},
                          {1682, 41}, {0xFFFE0000u, 65534}, {0xFFFE0001u, 65535}, {0xFFFFFFFFu, 65535}};
    for (const Case& c : cases) EXPECT_EQ(isqrt(c.s), c.root) << c.s;
    for (uint32_t s = 0; s < 70000; ++s) {
        const uint32_t r = isqrt(s);
        ASSERT_TRUE(r * r <= s && (r + 1) * (r + 1) > s) << s;
    }
    // Either side of every square, where a rounded root would be one off.
    for (uint32_t root = 2; root <= 65535; ++root) {
        ASSERT_EQ(isqrt(root * root), root);
        ASSERT_EQ(isqrt(root * root - 1), root - 1);
    }
}

TEST(DivideTowardsZero, EqualsIntegerDivision) {
    // Exact multiples and one either side, both signs, up to the largest
    // products the projection forms (a 16-bit scale times a 32-bit value).
    const int64_t divisors[] = {1, 3, 10, 5 << 20, 1'288'490'188, 2'576'980'377};
    const int64_t quotients[] = {0, 1, 7, 65'535, 1'000'003, int64_t(1) << 30};
    const int64_t largest = (int64_t(1) << 46) + 12'345;
    for (int64_t d : divisors) {
        for (int64_t q : quotients) {
            for (int64_t off : {int64_t(-1), int64_t(0), int64_t(1), d - 1, d / 2}) {
                const int64_t n = q * d + off;
                if (n > largest) continue;
                EXPECT_EQ(divide_towards_zero(n, d), n / d) << n << " / " << d;
                EXPECT_EQ(divide_towards_zero(-n, d), -n / d) << -n << " / " << d;
            }
        }
    }
    EXPECT_EQ(divide_towards_zero(largest, 7), largest / 7);
    EXPECT_EQ(divide_towards_zero(-largest, 7), -largest / 7);
}

class Transform : public EngineTest {
protected:
    // Transforms one vertex alone and returns (sx, sy, sz).
    std::array<int16_t, 3> project(Vertex v) {
        put_object(SOURCE, {v}, {});
        transform();
        return {dest().x(0), dest().y(0), dest().z(0)};
    }
};

TEST_F(Transform, ProjectionOfTheAxes) {
    // X3 = 100 * 1023 * 1023 = 104,652,900 over D = 500 * 2^20 lands 69 right
    // of the centre; the vertical 1.2 stretch gives 58 for the same length.
    using P = std::array<int16_t, 3>;
    EXPECT_EQ(project({100, 0, 0}), (P{160 + 69, 100, 0}));
    EXPECT_EQ(project({0, 100, 0}), (P{160, 100 + 58, 0}));
    EXPECT_EQ(project({-100, -100, 0}), (P{160 - 69, 100 - 58, 0}));
    // 350 * 104,652,900 / (524,288,000 - 104,652,900) = 87.28: nearer is larger.
    EXPECT_EQ(project({0, 0, 100}), (P{160, 100, 87}));
    EXPECT_EQ(project({0, 0, -100}), (P{160, 100, -58}));
}

TEST_F(Transform, RotationOrderYThenXThenZ) {
    struct Case {
        uint16_t rot_y, rot_x, rot_z;
        std::array<int16_t, 3> screen;
    };
    // (100, 0, 0) turned a quarter about y goes into z (X1 = 0, Z1 = 102,300);
    // a quarter about x then takes it into -y: Y2 = -104,652,900, whose
    // floor(Y2 * 1023 / 1024) = -104,550,700 gives sy = 100 - 58. A quarter
    // about z then brings that to +x: sx = 160 + 69.
    const Case cases[] = {
        {0x4000, 0, 0, {160, 100, 87}},
        {0x4000, 0x4000, 0, {160, 42, 0}},
        {0x4000, 0x4000, 0x4000, {229, 100, 0}},
        {0, 0x4000, 0, {229, 100, 0}},  // the x axis is untouched by rot_x
        {0, 0, 0x4000, {160, 158, 0}},
    };
    for (const Case& c : cases) {
        tp.set_rot_y(c.rot_y);
        tp.set_rot_x(c.rot_x);
        tp.set_rot_z(c.rot_z);
        EXPECT_EQ(project({100, 0, 0}), c.screen) << c.rot_y << " " << c.rot_x << " " << c.rot_z;
    }
}

TEST_F(Transform, OffsetAndCentreShiftTheVertex) {
    tp.set_offset(100, 0, 0);
    tp.set_centre_x(-55);
    tp.set_centre_y(80);
    EXPECT_EQ(project({0, 0, 0}), (std::array<int16_t, 3>{-55 + 69, 80, 0}));
    EXPECT_EQ(project({-100, 0, 0}), (std::array<int16_t, 3>{-55, 80, 0}));
}

TEST_F(Transform, NearClampAtTheEyeAndBehindIt) {
    // At the eye (Z2 = 500 * 1023^2 leaves D = 1,023,500) and behind it, D is
    // clamped to 5 * 2^20: 350 * 1,046,529 / 5,242,880 = 69.
    EXPECT_EQ(project({1, 0, 500})[0], 160 + 69);
    EXPECT_EQ(project({1, 0, 600})[0], 160 + 69);
    // 350 * Z2 / D = 34,931 and 41,918, stored as 16-bit words.
    EXPECT_EQ(project({1, 0, 500})[2], 34931 - 65536);
    EXPECT_EQ(project({1, 0, 600})[2], 41918 - 65536);
}

TEST_F(Transform, EyeAtOriginDepthIsTheFloorOfTheRotatedDepth) {
    tp.set_view_distance(0);
    // Rotated depth -4 * 1023^2 / 2^20 = -3.99 units: floor -4, and +3.99 gives 3.
    EXPECT_EQ(project({0, 0, -4})[2], -4);
    EXPECT_EQ(project({0, 0, 4})[2], 3);
    EXPECT_EQ(project({0, 0, -6})[2], -6);
    // D = -Z2, clamped to 5 * 2^20 for every depth above -5 units.
    EXPECT_EQ(project({10, 0, -4})[0], 160 + 698);  // 350 * 10,465,290 / 5,242,880
    EXPECT_EQ(project({10, 0, 4})[0], 160 + 698);
    EXPECT_EQ(project({10, 0, -6})[0], 160 + 583);  // D = 6,279,174
}

TEST_F(Transform, HeaderCopiedVerticesInPlaceAuxAndSourceUntouched) {
    put_object(SOURCE, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {{0, 1, 2}, {0, 2, 1}});
    auto src = m.buffer(SOURCE);
    for (int i = 6; i < 16; ++i) src[size_t(i)] = uint8_t(0xA0 + i);
    const std::vector<uint8_t> source_before(src.begin(), src.begin() + 64);
    ObjectView d = dest();
    d.set_face_count(2);
    d.set_vertex(0, 1, 1, 1, 0xBEEF);  // a stale value in the dest aux word
    d.set_visible_count(77);

    tp.set_flags(TF_CULL_BACKFACES);
    transform();

    EXPECT_EQ(std::vector<uint8_t>(src.begin(), src.begin() + 64), source_before);
    auto dst = m.buffer(DEST);
    for (int i = 6; i < 16; ++i) EXPECT_EQ(dst[size_t(i)], 0xA0 + i);
    EXPECT_EQ(d.face_count(), 2);
    EXPECT_EQ(d.vertex_count(), 3);
    EXPECT_EQ(d.visible_count(), 1);  // (0, 1, 2) runs clockwise on screen
    // The vertex list stays behind the full face list.
    EXPECT_EQ(d.vertex_at(0), 16 + 8 * 2);
    EXPECT_EQ(d.x(1), 229);
    EXPECT_EQ(d.aux(0), 0xBEEF);
}

TEST_F(Transform, CullKeepsCounterClockwiseAndDegenerateFaces) {
    // Screen: 0 = (160, 100), 1 = (229, 100), 2 = (160, 158), 3 = (194, 100).
    put_object(SOURCE, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {50, 0, 0}},
               {{0, 1, 2}, {0, 2, 1}, {0, 3, 1}});
    ObjectView s(m.buffer(SOURCE));
    for (uint32_t f = 0; f < 3; ++f) s.set_face(f, s.corner(f, 0), s.corner(f, 1), s.corner(f, 2), uint16_t(7 + f));

    tp.set_flags(TF_CULL_BACKFACES);
    transform();
    ObjectView d = dest();
    ASSERT_EQ(d.visible_count(), 2);
    EXPECT_EQ(d.corner(0, 1), 2);  // (0, 2, 1), counter-clockwise, its tag copied
    EXPECT_EQ(d.tag(0), 8);
    EXPECT_EQ(d.corner(1, 1), 3);  // the collinear face stays
    EXPECT_EQ(d.tag(1), 9);

    tp.set_flags(0);
    transform();
    EXPECT_EQ(d.visible_count(), 3);
    EXPECT_EQ(d.tag(0), 7);
}

// Faces labelled by their corner1; key 0 from corners at depth 0, key 7 when
// corner0 is the vertex at z = 10 (sz = 350 * 10 * 1023^2 / D = 7).
class Sort : public Transform {
protected:
    void put_keyed_faces(const std::string& keys) {
        std::vector<Vertex> v;
        for (int i = 0; i < 16; ++i) v.push_back({int16_t(i * 10), 0, 0});
        v.push_back({0, 0, 10});
        std::vector<Face> faces;
        for (size_t i = 0; i < keys.size(); ++i) {
            const uint16_t label = uint16_t(i);
            faces.push_back({uint16_t(keys[i] == '1' ? 16 : label), label, label});
        }
        put_object(SOURCE, v, faces);
    }
    // The comparisons the sort is charged for: the cycles of a transform with
    // the sort above those of the same transform without it.
    uint64_t charged_comparisons(const std::string& keys) {
        put_keyed_faces(keys);
        uint64_t cycles[2];
        for (const uint8_t flags : {uint8_t(TF_SORT_FACES), uint8_t(0)}) {
            tp.set_flags(flags);
            const uint64_t before = m.spent().cpu_cycles;
            transform();
            cycles[flags ? 0 : 1] = m.spent().cpu_cycles - before;
        }
        return (cycles[0] - cycles[1]) / m.costs().sort_compare_cycles;
    }
    std::string sorted_labels(const std::string& keys) {
        put_keyed_faces(keys);
        tp.set_flags(TF_SORT_FACES);
        transform();
        std::string out;
        for (uint32_t f = 0; f < dest().visible_count(); ++f) {
            out += char('a' + dest().corner(f, 1));
            EXPECT_EQ(dest().tag(f), keys[dest().corner(f, 1)] == '1' ? 7 : 0);
        }
        return out;
    }
};

TEST_F(Sort, ExactShellSortOrder) {
    EXPECT_EQ(sorted_labels(""), "");
    EXPECT_EQ(sorted_labels("1"), "a");
    EXPECT_EQ(sorted_labels("10"), "ba");  // the first has the larger key: swapped
    EXPECT_EQ(sorted_labels("01"), "ab");
    EXPECT_EQ(sorted_labels("00"), "ab");  // equal keys in one chain keep their order
    // Gaps 2 then 1 for six faces: a stable sort would give "bcdfae", a first
    // gap of n / 2 = 3 would give "dbcfae".
    EXPECT_EQ(sorted_labels("100010"), "cbdfae");
    // Five faces, gaps 2 and 1: e passes c and a in their chain.
    EXPECT_EQ(sorted_labels("10100"), "ebdac");
}

// Counts from the rule worked through the gaps ("11111111": five comparisons at
// gap 3, seven at gap 1); each insertion ends on a comparison unless it
// reaches the start of its chain.
TEST_F(Sort, ChargesEveryComparison) {
    const std::pair<const char*, uint64_t> cases[] = {
        {"", 0},          {"1", 0},           {"10", 1},           {"00", 1},
        {"100010", 12},   {"10100", 9},       {"11111111", 12},    {"1010101010101", 34},
        {"0000011111", 23}, {"1111100000", 26},
    };
    for (const auto& [keys, compares] : cases) EXPECT_EQ(charged_comparisons(keys), compares) << keys;
}

TEST_F(Sort, NothingKeptMeansNothingSorted) {
    put_object(SOURCE, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {{0, 1, 2}});
    tp.set_flags(TF_SORT_FACES | TF_CULL_BACKFACES);
    transform();
    EXPECT_EQ(dest().visible_count(), 0);
}

TEST_F(Sort, KeysAreSixteenBitSums) {
    put_object(SOURCE, {{1, 0, 500}}, {{0, 0, 0}});  // sz = 34931 three times
    tp.set_flags(TF_SORT_FACES);
    transform();
    EXPECT_EQ(dest().tag(0), uint16_t(3 * 34931));
}

TEST_F(Transform, FaceShadesFromTheLight) {
    // Screen corners (160, 100, 0), (229, 100, 0), (160, 158, 0): N = (0, 0, 4002).
    put_object(SOURCE, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {50, 0, 0}}, {{0, 1, 2}, {0, 3, 1}});
    struct Case {
        int16_t lx, ly, lz;
        uint16_t shade, degenerate_shade;
    };
    const Case cases[] = {
        {0, 0, 100, 60, 1},    // w = 65536: 65536 / 1100 + 1
        {0, 0, -100, 1, 1},    // facing away
        {100, 0, 100, 43, 1},  // |L| = isqrt(20000) = 141: w = 46,479
        {0, 0, 0, 1, 1},       // no light: |N| |L| = 0
    };
    for (const Case& c : cases) {
        tp.set_light(c.lx, c.ly, c.lz);
        tp.set_flags(TF_SHADE_FACES | TF_SORT_FACES);  // the shade replaces the depth key
        transform();
        ASSERT_EQ(dest().visible_count(), 2);
        EXPECT_EQ(dest().tag(0), c.shade) << c.lx << "," << c.lz;
        EXPECT_EQ(dest().tag(1), c.degenerate_shade);
    }
}

TEST_F(Transform, ChargesTheClock) {
    put_object(SOURCE, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {{0, 1, 2}});
    const uint64_t before = m.now();
    tp.set_flags(0xFE);
    transform();
    EXPECT_GT(m.now(), before);
}

}  // namespace
}  // namespace sg::engine3d::test

namespace sg::engine3d::test {
namespace {

// Counts past the buffer: records wrap inside it, and the kept list stops at
// the 8,190 records the buffer can hold, so the sort and the renderer work on
// distinct records and finish.
TEST_F(Transform, BrokenCountsWrapInsideTheBuffer) {
    tp.set_source(MAP);
    auto src = m.buffer(MAP);
    std::fill(src.begin(), src.end(), 0);
    ObjectView s(src);
    s.set_face_count(65535);
    s.set_vertex_count(65535);
    for (uint32_t f = 0; f < 100; ++f) s.set_face(f, uint16_t(f * 977), uint16_t(f * 31 + 5), 65535, 0);
    auto below = m.buffer(uint16_t(DEST - 0x1000));
    auto above = m.buffer(uint16_t(DEST + 0x1000));
    std::fill(below.begin(), below.end(), 0x11);
    std::fill(above.begin(), above.end(), 0x22);
    tp.set_flags(TF_SORT_FACES | TF_SHADE_FACES);
    transform();
    // (The wrapped vertex list has run over the copied header; visible_count
    // is written last.)
    EXPECT_EQ(dest().visible_count(), MAX_FACE_RECORDS);
    for (uint8_t b : below) ASSERT_EQ(b, 0x11);
    for (uint8_t b : above) ASSERT_EQ(b, 0x22);

    rp.set_frame(TEXTURE);
    rp.set_flags(RF_DEPTH_SHADE | RF_LIGHT_SHADE);
    dest().set_visible_count(65535);
    render();
    for (uint8_t b : above) ASSERT_EQ(b, 0x22);
}

}  // namespace
}  // namespace sg::engine3d::test
