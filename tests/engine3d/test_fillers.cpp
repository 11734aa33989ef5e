// The Gouraud and textured triangle fillers and their spans.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine3d/spans.h"
#include "engine_fixture.h"

namespace sg::engine3d::test {
namespace {

constexpr uint32_t fx(int v) { return uint32_t(v) << 16; }  // 8.16 / 16.16 whole value

// ---- spans ----------------------------------------------------------------------

TEST(GouraudSpan, OnePixelWhenBothEndsMeet) {
    std::array<uint8_t, 320> row{};
    EXPECT_EQ(gouraud_span(row.data(), 5, 5, fx(42), int32_t(fx(9))), 1);
    for (int x = 0; x < 320; ++x) EXPECT_EQ(row[size_t(x)], x == 5 ? 42 : 0) << x;
}

TEST(GouraudSpan, BothDirectionsIncludeBothEnds) {
    std::array<uint8_t, 320> row{};
    EXPECT_EQ(gouraud_span(row.data(), 10, 13, fx(250), int32_t(fx(3))), 4);
    EXPECT_EQ((std::vector<uint8_t>(row.begin() + 10, row.begin() + 14)), (std::vector<uint8_t>{250, 253, 0, 3}));
    row.fill(0);
    EXPECT_EQ(gouraud_span(row.data(), 13, 10, fx(20), int32_t(fx(1) / 2)), 4);  // leftwards, half steps
    EXPECT_EQ((std::vector<uint8_t>(row.begin() + 9, row.begin() + 15)), (std::vector<uint8_t>{0, 21, 21, 20, 20, 0}));
}

TEST(GouraudSpanClipped, CutsToTheFrame) {
    struct Case {
        int x_long, x_short;
        int first, count;    // first column written and pixels written
        uint8_t first_colour;
        int step;            // direction
    };
    // Colour starts at 10 and steps by 1 a pixel.
    const Case cases[] = {
        {-40, 100, 0, 101, 50, 1},    // skips 40 pixels: G_long + 40 dG at column 0
        {100, 400, 100, 220, 10, 1},  // ends at 319
        {320, 400, 0, 0, 0, 1},       // starts right of the frame
        {-50, -10, 0, 0, 0, 1},       // ends left of it
        {400, 300, 319, 20, 91, -1},  // leftwards: skips 81 pixels, starts at 319
        {100, -20, 100, 101, 10, -1}, // leftwards: ends at column 0
        {-5, -30, 0, 0, 0, -1},
        {330, 320, 0, 0, 0, -1},
        {7, 7, 7, 1, 10, -1},         // equal ends: one pixel
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 320> row{};
        EXPECT_EQ(gouraud_span_clipped(row.data(), 320, c.x_long, c.x_short, fx(10), int32_t(fx(1))), c.count)
            << c.x_long << ".." << c.x_short;
        int written = 0;
        for (uint8_t p : row) written += p != 0;
        EXPECT_EQ(written, c.count);
        if (c.count > 0) {
            EXPECT_EQ(row[size_t(c.first)], c.first_colour);
            EXPECT_EQ(row[size_t(c.first + c.step * (c.count - 1))], uint8_t(c.first_colour + c.count - 1));
        }
    }
}

class TextureSpan : public ::testing::Test {
protected:
    TextureSpan() {
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u) tex[size_t(v * 256 + u)] = uint8_t(u);
    }
    std::vector<uint8_t> tex = std::vector<uint8_t>(65536);
    std::array<uint8_t, 320> row{};
};

TEST_F(TextureSpan, OneColumnLeftwardsDrawsNothingRightwardsOnePixel) {
    const TexelWalk t{fx(20), 0, int32_t(fx(5)), 0};
    EXPECT_EQ(texture_span(row.data(), tex.data(), 7, 7, false, t, {}), 0);
    for (uint8_t p : row) EXPECT_EQ(p, 0);
    EXPECT_EQ(texture_span(row.data(), tex.data(), 7, 7, true, t, {}), 1);
    EXPECT_EQ(row[7], 25);  // one step in from the edge value
    EXPECT_EQ(row[6], 0);
    EXPECT_EQ(row[8], 0);
}

TEST_F(TextureSpan, UWrapsPast255) {
    EXPECT_EQ(texture_span(row.data(), tex.data(), 0, 3, true, {fx(250), 0, int32_t(fx(3)), 0}, {}), 4);
    EXPECT_EQ((std::vector<uint8_t>(row.begin(), row.begin() + 4)), (std::vector<uint8_t>{253, 0, 3, 6}));
}

TEST_F(TextureSpan, LeftwardsLeavesTheShortEdgePixel) {
    row.fill(1);
    EXPECT_EQ(texture_span(row.data(), tex.data(), 10, 6, false, {fx(0), 0, int32_t(fx(2)), 0}, {}), 4);
    EXPECT_EQ((std::vector<uint8_t>(row.begin() + 5, row.begin() + 12)), (std::vector<uint8_t>{1, 1, 8, 6, 4, 2, 1}));
}

TEST_F(TextureSpan, VSelectsTheRow) {
    for (int u = 0; u < 256; ++u) tex[size_t(200 * 256 + u)] = 77;
    EXPECT_EQ(texture_span(row.data(), tex.data(), 0, 1, true, {0, fx(199), 0, int32_t(fx(1))}, {}), 2);
    EXPECT_EQ(row[0], 77);
    EXPECT_EQ(row[1], 0);  // v = 201
}

TEST_F(TextureSpan, ShadePassAddsTheShiftedShade) {
    const TexelWalk t{fx(100), 0, 0, 0};
    EXPECT_EQ(texture_span(row.data(), tex.data(), 0, 2, true, t, {true, 0, fx(10), int32_t(fx(1))}), 3);
    EXPECT_EQ((std::vector<uint8_t>(row.begin(), row.begin() + 3)), (std::vector<uint8_t>{111, 112, 113}));
    EXPECT_EQ(texture_span(row.data(), tex.data(), 0, 2, true, t, {true, 6, fx(1), int32_t(fx(1))}), 3);
    EXPECT_EQ((std::vector<uint8_t>(row.begin(), row.begin() + 3)), (std::vector<uint8_t>{100 + 128, 100 + 192 - 256, 100}));
    EXPECT_EQ(texture_span(row.data(), tex.data(), 0, 0, true, t, {true, 9, fx(1), int32_t(fx(1))}), 1);
    EXPECT_EQ(row[0], 100);  // a shift of 8 or more adds 0
}

// Every width from one pixel to past the wide spans' threshold, both
// directions, with and without the shade: each pixel i (1 = the first drawn)
// is the texel at the bytes of v + i dv and u + i du, plus the shade byte of
// s + i ds shifted, with steps that have fractions and wrap past 255.
TEST_F(TextureSpan, EveryWidthFollowsTheStepRule) {
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) tex[size_t(v * 256 + u)] = uint8_t((u * 7) ^ (v * 13) ^ (u * v >> 5));
    const TexelWalk walks[] = {{fx(250) + 0x8000, fx(3) + 0x1234, int32_t(fx(5)) + 0x9876, -int32_t(fx(2)) - 0x4321},
                               {fx(3), fx(251), -int32_t(fx(7)) - 0x11, int32_t(fx(1)) + 0xFFFF}};
    for (const TexelWalk& t : walks) {
        for (const bool shaded : {false, true}) {
            const ShadeWalk s{shaded, 2, fx(40) + 0x7777, int32_t(fx(1)) + 0x3333};
            for (int width = 1; width <= 70; ++width) {
                for (const bool rightwards : {true, false}) {
                    row.fill(0);
                    const int x_long = rightwards ? 100 : 100 + width;
                    const int x_short = rightwards ? 100 + width - 1 : 100;
                    ASSERT_EQ(texture_span(row.data(), tex.data(), x_long, x_short, rightwards, t, s), width);
                    for (int i = 1; i <= width; ++i) {
                        const uint32_t u = t.u + uint32_t(i) * uint32_t(t.du), v = t.v + uint32_t(i) * uint32_t(t.dv);
                        uint8_t expect = tex[size_t(((v >> 16) & 0xFF) * 256 + ((u >> 16) & 0xFF))];
                        if (shaded) expect = uint8_t(expect + ((((s.s + uint32_t(i) * uint32_t(s.ds)) >> 16) & 0xFF) << s.shift));
                        const int x = x_long + (rightwards ? i - 1 : 1 - i);
                        ASSERT_EQ(row[size_t(x)], expect) << "width " << width << " pixel " << i << " shaded " << shaded;
                    }
                    EXPECT_EQ(row[size_t(rightwards ? 99 : 100)], 0);
                    EXPECT_EQ(row[size_t(rightwards ? 100 + width : 101 + width)], 0);
                }
            }
        }
    }
}

TEST_F(TextureSpan, ClippedSpans) {
    struct Case {
        int x_long, x_short;
        bool rightwards;
        int first, count;
        uint8_t first_u;
    };
    // u starts at 0 and steps 1 a pixel, sampled after the step.
    const Case cases[] = {
        {-40, 100, true, 0, 101, 41},     // 40 skipped, then one step in
        {300, 400, true, 300, 20, 1},
        {320, 400, true, 0, 0, 0},
        {-9, -1, true, 0, 0, 0},
        {400, 300, false, 319, 19, 82},   // skips 81, the short-edge pixel excluded
        {10, -5, false, 10, 11, 1},       // ends at column 0, count = start + 1
        {10, 4, false, 10, 6, 1},
        {-1, -8, false, 0, 0, 0},
        {330, 321, false, 0, 0, 0},
        {5, 5, false, 0, 0, 0},
        {5, 5, true, 5, 1, 1},
        {5, 4, true, 0, 0, 0},            // crossed edges
    };
    for (const Case& c : cases) {
        row.fill(0);
        const int n = texture_span_clipped(row.data(), 320, tex.data(), c.x_long, c.x_short, c.rightwards,
                                           {fx(0), 0, int32_t(fx(1)), 0}, {});
        EXPECT_EQ(n, c.count) << c.x_long << ".." << c.x_short;
        int written = 0;
        for (uint8_t p : row) written += p != 0;
        EXPECT_EQ(written, c.count);
        if (c.count > 0) {
            EXPECT_EQ(row[size_t(c.first)], c.first_u);
        }
    }
}

// ---- triangles ------------------------------------------------------------------

class Filler : public EngineTest {
protected:
    Filler() {
        auto t = m.buffer(TEXTURE);
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u) t[size_t(v * 256 + u)] = uint8_t(u ^ (v * 3));
    }
    FaceRecord face(std::array<FaceCorner, 3> corners, uint16_t height = 200) {
        FaceRecord f;
        f.corner = corners;
        f.frame = FRAME;
        f.texture = TEXTURE;
        f.frame_width = 20;
        f.frame_height = height;
        return f;
    }
    void clear() { std::fill(frame().begin(), frame().end(), 0); }
    // Columns written in row y (pixels not 0), as first..last and count.
    std::vector<int> written(int y) {
        std::vector<int> cols;
        for (int x = 0; x < 320; ++x)
            if (pixel(x, y) != 0) cols.push_back(x);
        return cols;
    }
    static std::vector<int> run(int from, int to) {
        std::vector<int> v;
        for (int x = from; x <= to; ++x) v.push_back(x);
        return v;
    }
    std::vector<uint8_t> snapshot() { return std::vector<uint8_t>(frame().begin(), frame().end()); }
};

TEST_F(Filler, GouraudRightAngleRowByRow) {
    // Shades 0 at (10, 10), 100 at (20, 10), 0 at (10, 20). The upper part is
    // empty; row r spans 10 .. 30 - r with colours 0, 10, 20, ...; row 20 is
    // not drawn.
    fill_gouraud_triangle(m, face({{{10, 10, 0, 0, 0}, {20, 10, 0, 0, 100}, {10, 20, 0, 0, 0}}}));
    for (int y = 0; y < 200; ++y) {
        if (y < 10 || y >= 20) {
            EXPECT_TRUE(written(y).empty()) << y;
            continue;
        }
        const int last = 30 - y;
        EXPECT_EQ(pixel(10, y), 0) << y;
        EXPECT_EQ(written(y), run(11, last)) << y;  // column 10 has colour 0
        for (int x = 11; x <= last; ++x) EXPECT_EQ(pixel(x, y), 10 * (x - 10)) << x << "," << y;
    }
    // The same shape in one colour shows column 10 too.
    clear();
    fill_gouraud_triangle(m, face({{{10, 10, 0, 0, 5}, {20, 10, 0, 0, 5}, {10, 20, 0, 0, 5}}}));
    EXPECT_EQ(written(10), run(10, 20));
    EXPECT_EQ(written(19), run(10, 11));
    EXPECT_TRUE(written(20).empty());
}

TEST_F(Filler, TopCornerRowHoldsOnePixel) {
    fill_gouraud_triangle(m, face({{{10, 10, 0, 0, 5}, {20, 15, 0, 0, 5}, {10, 20, 0, 0, 5}}}));
    EXPECT_EQ(written(10), run(10, 10));
    EXPECT_EQ(written(12), run(10, 14));
    EXPECT_EQ(written(15), run(10, 20));
    EXPECT_EQ(written(19), run(10, 12));
    EXPECT_TRUE(written(20).empty());
}

TEST_F(Filler, TexturedSpansRightwardsOrLeftwards) {
    // Middle corner right of the long edge: rightwards, both ends drawn.
    fill_textured_triangle(m, face({{{10, 10, 1, 1, 0}, {20, 15, 1, 1, 0}, {10, 20, 1, 1, 0}}}));
    EXPECT_EQ(written(10), run(10, 10));
    EXPECT_EQ(written(11), run(10, 12));
    EXPECT_EQ(written(15), run(10, 20));
    EXPECT_EQ(written(19), run(10, 12));
    EXPECT_TRUE(written(20).empty());
    // Mirrored: leftwards, the short-edge pixel left out, so the top row is empty.
    clear();
    fill_textured_triangle(m, face({{{20, 10, 1, 1, 0}, {10, 15, 1, 1, 0}, {20, 20, 1, 1, 0}}}));
    EXPECT_TRUE(written(10).empty());
    EXPECT_EQ(written(11), run(19, 20));
    EXPECT_EQ(written(15), run(11, 20));
    EXPECT_EQ(written(19), run(19, 20));
}

TEST_F(Filler, FlatTrianglesDrawNothing) {
    const std::array<FaceCorner, 3> one_row = {{{10, 50, 1, 1, 9}, {200, 50, 1, 1, 9}, {90, 50, 1, 1, 9}}};
    const std::array<FaceCorner, 3> one_column = {{{30, 10, 1, 1, 9}, {30, 150, 1, 1, 9}, {30, 90, 1, 1, 9}}};
    for (const auto& corners : {one_row, one_column}) {
        fill_gouraud_triangle(m, face(corners));
        fill_textured_triangle(m, face(corners));
    }
    for (uint8_t p : frame()) ASSERT_EQ(p, 0);
}

TEST_F(Filler, FaceRightOfTheFrameDrawsNothing) {
    const std::array<FaceCorner, 3> c = {{{320, 10, 1, 1, 9}, {400, 10, 1, 1, 9}, {330, 90, 1, 1, 9}}};
    fill_gouraud_triangle(m, face(c));
    fill_textured_triangle(m, face(c));
    for (uint8_t p : frame()) ASSERT_EQ(p, 0);
}

// The corners' order in the record does not matter (each corner's u, v and
// shade travel with it), in either filler.
TEST_F(Filler, CornerOrderDoesNotChangeThePicture) {
    std::array<FaceCorner, 3> c = {{{40, 20, 10, 200, 3}, {150, 70, 250, 30, 90}, {90, 160, 120, 120, 40}}};
    for (int filler = 0; filler < 2; ++filler) {
        std::sort(c.begin(), c.end(), [](const FaceCorner& a, const FaceCorner& b) { return a.x < b.x; });
        std::vector<uint8_t> first;
        do {
            clear();
            if (filler == 0) fill_gouraud_triangle(m, face(c));
            else fill_textured_triangle(m, face(c));
            if (first.empty()) first = snapshot();
            else ASSERT_EQ(snapshot(), first) << filler;
        } while (std::next_permutation(c.begin(), c.end(),
                                       [](const FaceCorner& a, const FaceCorner& b) { return a.x < b.x; }));
    }
}

// Rows above the frame are skipped while the edges go on, so a face crossing
// the top continues from row 0 as the same face drawn lower shows it; spans
// cut at the left and right edges keep their colours and texels the same way.
TEST_F(Filler, ClippedFacesMatchTheSameFaceMoved) {
    const std::array<FaceCorner, 3> base = {{{60, 40, 10, 200, 3}, {200, 90, 250, 30, 90}, {110, 190, 120, 120, 40}}};
    struct Shift {
        int dx, dy;
    };
    for (const Shift s : {Shift{0, -80}, Shift{-130, 0}, Shift{170, 0}, Shift{-100, -100}}) {
        for (int filler = 0; filler < 2; ++filler) {
            auto draw = [&](int dx, int dy) {
                std::array<FaceCorner, 3> c = base;
                for (FaceCorner& k : c) {
                    k.x = int16_t(k.x + dx);
                    k.y = int16_t(k.y + dy);
                }
                clear();
                if (filler == 0) fill_gouraud_triangle(m, face(c));
                else fill_textured_triangle(m, face(c));
                return snapshot();
            };
            const std::vector<uint8_t> whole = draw(0, 0);
            const std::vector<uint8_t> moved = draw(s.dx, s.dy);
            int drawn = 0;
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 320; ++x) {
                    const int wx = x - s.dx, wy = y - s.dy;
                    const bool inside = wx >= 0 && wx < 320 && wy >= 0 && wy < 200;
                    const uint8_t expect = inside ? whole[size_t(wy * 320 + wx)] : 0;
                    ASSERT_EQ(moved[size_t(y * 320 + x)], expect) << filler << " shift " << s.dx << "," << s.dy
                                                                  << " at " << x << "," << y;
                    drawn += expect != 0;
                }
            }
            EXPECT_GT(drawn, 1000);
        }
    }
}

TEST_F(Filler, RowsFromFrameHeightOnAreNotDrawn) {
    const std::array<FaceCorner, 3> c = {{{10, 10, 1, 1, 9}, {100, 10, 1, 1, 9}, {10, 100, 1, 1, 9}}};
    fill_gouraud_triangle(m, face(c, 15));
    EXPECT_FALSE(written(14).empty());
    EXPECT_TRUE(written(15).empty());
    clear();
    fill_textured_triangle(m, face(c, 15));
    EXPECT_FALSE(written(14).empty());
    EXPECT_TRUE(written(15).empty());
}

TEST_F(Filler, NarrowFramesUseTheirOwnPitch) {
    FaceRecord f = face({{{0, 0, 1, 1, 9}, {300, 0, 1, 1, 9}, {0, 300, 1, 1, 9}}}, 255);
    f.frame_width = 16;  // 256 pixels a row
    fill_gouraud_triangle(m, f);
    auto b = frame();
    EXPECT_EQ(b[255], 9);
    EXPECT_EQ(b[256 + 255], 9);  // row 1, clipped at column 255
    EXPECT_EQ(b[254 * 256 + 0], 9);
    EXPECT_EQ(b[255 * 256], 0);  // row 255 is past frame_height
}

// Broken records: every write stays inside the frame's 64 KB buffer, and
// frame_width 0 draws nothing.
TEST_F(Filler, BrokenRecordsStayInsideTheFrameBuffer) {
    auto next = m.buffer(uint16_t(FRAME + 0x1000));
    std::fill(next.begin(), next.end(), 0xEE);
    const uint32_t below = pc::Machine::paragraph_linear(FRAME) - 4096;
    for (uint32_t i = 0; i < 4096; ++i) m.write8(below + i, 0xDD);

    struct Case {
        std::array<FaceCorner, 3> c;
        uint16_t width, height;
    };
    const Case cases[] = {
        {{{{-32768, -32768, 0, 0, 9}, {32767, 0, 0, 0, 9}, {0, 32767, 0, 0, 9}}}, 20, 65535},
        {{{{-32000, 0, 0, 0, 9}, {32000, 100, 0, 0, 9}, {-31000, 30000, 0, 0, 9}}}, 20, 65535},
        {{{{0, 0, 0, 0, 9}, {319, 0, 0, 0, 9}, {0, 20000, 0, 0, 9}}}, 400, 65535},
        {{{{0, 0, 0, 0, 9}, {319, 0, 0, 0, 9}, {0, 199, 0, 0, 9}}}, 0, 200},
        {{{{0, -5, 0, 0, 9}, {-32768, 32767, 0, 0, 9}, {32767, 32767, 0, 0, 9}}}, 1, 65535},
    };
    for (const Case& c : cases) {
        FaceRecord f = face(c.c, c.height);
        f.frame_width = c.width;
        fill_gouraud_triangle(m, f);
        fill_textured_triangle(m, f);
    }
    for (uint8_t p : next) ASSERT_EQ(p, 0xEE);
    for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(m.read8(below + i), 0xDD);
}

TEST_F(Filler, WideAndTallFramesAreCutToTheBuffer) {
    // Width 400 counts as 320, and the height is cut at the 204 rows of 320
    // bytes that fit in 64 KB.
    FaceRecord f = face({{{0, 0, 0, 0, 9}, {319, 0, 0, 0, 9}, {0, 20000, 0, 0, 9}}}, 65535);
    f.frame_width = 400;
    fill_gouraud_triangle(m, f);
    EXPECT_EQ(pixel(0, 203), 9);
    EXPECT_EQ(pixel(300, 0), 9);
    EXPECT_EQ(frame()[204 * 320], 0);
}

TEST_F(Filler, ChargesTheClockOncePerTriangle) {
    const std::array<FaceCorner, 3> c = {{{10, 10, 1, 1, 9}, {100, 10, 1, 1, 9}, {10, 100, 1, 1, 9}}};
    const uint64_t t0 = m.now();
    fill_gouraud_triangle(m, face(c));
    const uint64_t t1 = m.now();
    fill_textured_triangle(m, face(c));
    const uint64_t t2 = m.now();
    EXPECT_GT(t1, t0);
    EXPECT_GT(t2 - t1, t1 - t0);  // texels cost more than Gouraud pixels
}

}  // namespace
}  // namespace sg::engine3d::test
