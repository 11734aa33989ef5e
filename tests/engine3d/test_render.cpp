// render_object: the per-face modes, the per-vertex passes and their helpers.
#include <gtest/gtest.h>

#include "support/quiet_machine.h"
#include "engine_fixture.h"

namespace sg::engine3d::test {
namespace {

TEST(ZoomAboutCentre, MapsAboutTheMiddle) {
    struct Case {
        uint8_t m, mul, div, r;
    };
    const Case cases[] = {
        {0, 80, 100, 26},    {128, 80, 100, 128}, {255, 80, 100, 229}, {127, 80, 100, 128},
        {129, 80, 100, 128}, {1, 80, 100, 27},    {251, 80, 100, 226}, {0, 200, 100, 128},  // -128 mod 256
        {0, 1, 0, 0},        // a zero divisor counts as 1
    };
    for (const Case& c : cases) EXPECT_EQ(zoom_about_centre(c.m, c.mul, c.div), c.r) << int(c.m);
}

TEST(DepthToShade, HalfAtZeroMovingByHalfOverTheRange) {
    struct Case {
        int16_t z;
        uint8_t range;
        uint16_t depth;
        uint8_t shade;
    };
    const Case cases[] = {
        {-110, 32, 220, 8}, {110, 32, 220, 24}, {0, 32, 220, 16},  {-220, 32, 220, 0},
        {220, 32, 220, 32}, {-330, 32, 220, 248},  // wraps below 0
        {-32768, 32, 220, uint8_t(16 - 2383)},     // |z| taken unsigned
        {3, 32, 0, 64},     // a zero depth_range counts as 1
        {5, 33, 220, 16},   // half = 33 >> 1
    };
    for (const Case& c : cases) EXPECT_EQ(depth_to_shade(c.z, c.range, c.depth), c.shade) << c.z;
}

class Render : public EngineTest {
protected:
    // One face (10, 10), (60, 10), (10, 60) of the transformed object at
    // DEST, with the depths given; vertices 3..5 are the corners' normals.
    void one_face(int16_t z0, int16_t z1, int16_t z2) {
        put_transformed({{10, 10, z0, 0}, {60, 10, z1, 0}, {10, 60, z2, 0}}, {{0, 1, 2}});
    }
    void fill_texture(uint8_t value) {
        auto t = m.buffer(TEXTURE);
        std::fill(t.begin(), t.end(), value);
    }
    // Texel (u, v) = 7u + 13v: swapped or wrong coordinates show.
    void ramp_texture() {
        auto t = m.buffer(TEXTURE);
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u) t[size_t(v * 256 + u)] = uint8_t(7 * u + 13 * v);
    }
    static uint8_t ramp(int u, int v) { return uint8_t(7 * u + 13 * v); }
    uint8_t inside() { return pixel(15, 15); }
};

TEST_F(Render, NearRejectNeedsAllThreeCornersAtMinusFiveOrMore) {
    fill_texture(9);
    rp.set_flags(RF_NEAR_REJECT | RF_PLANAR_UV);
    rp.set_map_mul(100);
    rp.set_map_div(100);
    put_object(SOURCE, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}});
    struct Case {
        int16_t z0, z1, z2;
        bool drawn;
    };
    const Case cases[] = {{-5, -5, -6, true}, {-6, -5, -5, true}, {-5, -5, -5, false}, {0, 3, -5, false},
                          {-40, -50, -60, true}};
    for (const Case& c : cases) {
        std::fill(frame().begin(), frame().end(), 0);
        one_face(c.z0, c.z1, c.z2);
        render();
        EXPECT_EQ(inside(), c.drawn ? 9 : 0) << c.z0 << " " << c.z1 << " " << c.z2;
    }
}

TEST_F(Render, PlanarCoordinatesWrap) {
    // Texel = 7u + 13v; with the map object's z at 0, v = 127.
    ramp_texture();
    struct Case {
        int16_t x;
        uint8_t mul, div;
        int u;
    };
    const Case cases[] = {
        {-127, 100, 100, 0}, {0, 100, 100, 127}, {128, 100, 100, 255}, {129, 100, 100, 0},
        {10, 200, 100, 147}, {-1, 3, 2, 126},  // truncation toward zero
        {1, 3, 0, 130},      // a zero divisor counts as 1
    };
    rp.set_flags(RF_PLANAR_UV);
    one_face(0, 0, 0);
    for (const Case& c : cases) {
        put_object(MAP, {{c.x, 55, 0}, {c.x, -55, 0}, {c.x, 0, 0}}, {{0, 1, 2}});
        rp.set_map_object(MAP);
        rp.set_map_mul(c.mul);
        rp.set_map_div(c.div);
        render();
        EXPECT_EQ(inside(), ramp(c.u, 127)) << c.x;
    }
    // z gives v the same way.
    put_object(MAP, {{0, 0, 129}, {0, 0, 129}, {0, 0, 129}}, {{0, 1, 2}});
    rp.set_map_mul(100);
    rp.set_map_div(100);
    render();
    EXPECT_EQ(inside(), ramp(127, 0));
}

TEST_F(Render, FixedCoordinatesFromTheBlock) {
    ramp_texture();
    rp.set_flags(RF_FIXED_UV);
    for (int k = 0; k < 3; ++k) {
        rp.set_fixed_uv(2 * k, 40);
        rp.set_fixed_uv(2 * k + 1, 90);
    }
    one_face(0, 0, 0);
    render();
    EXPECT_EQ(inside(), ramp(40, 90));
}

TEST(EnvMapVertices, CoordinatesOfTheProjectedNormal) {
    pc::Machine m(::sg::test_support::quiet_machine());
    struct Case {
        int16_t nx, ny, nz;
        uint16_t aux;
    };
    const Case cases[] = {
        {100, -30, 0, 0xFF + 256 * 0},  // t = 60: e = 552 clamped, e = 0
        {10, 0, 70, 0xFFFF},            // t = -10: a >= 0 gives 255 on both
        {-10, 0, 70, 0xFF00},           // a < 0 gives 0
        {-1, 1, 0, 124 + 256 * 132},    // q = trunc(-64 / 60) = -1
        {100, -31, -4, 0xFF + 256 * 4}, // t = 64: q = -31
        {32767, 0, 59, 0x80 * 256},     // t = 1: e = 4 * 2097088 + 128 wraps to -128
    };
    for (const Case& c : cases) {
        ObjectView o(m.buffer(DEST));
        o.set_face_count(0);
        o.set_vertex_count(2);
        o.set_vertex(0, 0, 0, 0, 0x1234);
        o.set_vertex(1, int16_t(160 + c.nx), int16_t(100 + c.ny), c.nz, 0x5678);
        env_map_vertices(m, DEST);
        EXPECT_EQ(o.aux(0), c.aux) << c.nx << "," << c.ny << "," << c.nz;
        EXPECT_EQ(o.aux(1), 0x5678);  // the normal's own record is not written
    }
}

TEST(LightVertices, IntensityAgainstTheFixedLight) {
    pc::Machine m(::sg::test_support::quiet_machine());
    struct Case {
        int16_t nx, ny, nz;
        uint16_t aux;
    };
    const Case cases[] = {
        {0, 0, 0, 8},       // no normal: w = 0
        {0, -10, 40, 8},    // away from the light
        {127, 0, 0, 8},     // across it
        {0, 0, -127, 407},  // w = 5080 * 65536 / (127 * 41)
        {0, 12, -127, 417}, // the brightest the archive's normals reach
        {0, 10, -40, 422},  // |n| = isqrt(1700) = 41 rounds down
    };
    for (const Case& c : cases) {
        ObjectView o(m.buffer(DEST));
        o.set_face_count(3);
        o.set_vertex_count(3);  // odd: one normal (vertex 1), vertex 2 left alone
        o.set_vertex(0, 0, 0, 0, 0);
        o.set_vertex(1, int16_t(160 + c.nx), int16_t(100 + c.ny), c.nz, 0x5678);
        o.set_vertex(2, 0, 0, 0, 0x9ABC);
        light_vertices(m, DEST);
        EXPECT_EQ(o.aux(0), c.aux) << c.nx << "," << c.ny << "," << c.nz;
        EXPECT_EQ(o.aux(1), 0x5678);
        EXPECT_EQ(o.aux(2), 0x9ABC);
    }
}

TEST_F(Render, LightShadeRange) {
    rp.set_flags(RF_LIGHT_SHADE);
    rp.set_shade_range(0x3F);
    rp.set_colour_base(0x40);
    struct Case {
        int16_t ny, nz;
        uint8_t colour;
    };
    // half = 31: aux 8 gives 0x40 + 0, aux 417 gives 0x40 + (417 * 31 >> 8).
    const Case cases[] = {{-10, 40, 0x40}, {12, -127, 0x40 + 50}};
    for (const Case& c : cases) {
        put_transformed({{10, 10, 0, 0}, {60, 10, 0, 0}, {10, 60, 0, 0},
                         {160, int16_t(100 + c.ny), c.nz, 0}, {160, int16_t(100 + c.ny), c.nz, 0},
                         {160, int16_t(100 + c.ny), c.nz, 0}},
                        {{0, 1, 2}});
        render();
        EXPECT_EQ(inside(), c.colour);
        EXPECT_EQ(pixel(10, 10), c.colour);
    }
}

TEST_F(Render, DepthShadeIsGouraudWithoutATexture) {
    rp.set_flags(RF_DEPTH_SHADE);
    rp.set_shade_range(32);
    rp.set_colour_base(64);
    rp.set_depth_range(220);
    one_face(-110, -110, -110);
    render();
    EXPECT_EQ(inside(), 64 + 8);
}

TEST_F(Render, ShadeAddedToTexelsWithAShadeMode) {
    fill_texture(9);
    rp.set_shade_range(32);
    rp.set_depth_range(220);
    rp.set_map_div(100);
    one_face(110, 110, 110);  // depth shade 24
    struct Case {
        uint8_t shift, colour;
    };
    const Case cases[] = {{0, 9 + 24}, {1, 9 + 48}, {6, 9}, {3, uint8_t(9 + 192)}};
    for (const Case& c : cases) {
        rp.set_flags(RF_PLANAR_UV | RF_DEPTH_SHADE);
        rp.set_shade_shift(c.shift);
        render();
        EXPECT_EQ(inside(), c.colour) << int(c.shift);
    }
    rp.set_flags(RF_PLANAR_UV);  // no shade mode: the texel alone
    rp.set_shade_shift(1);
    render();
    EXPECT_EQ(inside(), 9);
}

TEST_F(Render, EnvironmentCoordinatesZoomedOrRaw) {
    ramp_texture();
    rp.set_map_mul(80);
    rp.set_map_div(100);
    struct Case {
        uint8_t flags;
        int16_t nx, ny, nz;
        uint8_t colour;
    };
    const Case cases[] = {
        // aux 0: b = 0, both coordinates zoom_about_centre(0) = 26.
        {RF_ENV_UV, -100, -100, 0, ramp(26, 26)},
        // aux 0x04FF: b = 0xFB01, u = zoom(0x01) = 27, v = zoom(0xFB) = 226.
        {RF_ENV_UV, 100, -31, -4, ramp(27, 226)},
        // Raw: u = high byte, v = low byte, no zoom.
        {RF_ENV_UV | RF_ENV_RAW, 100, -31, -4, ramp(4, 255)},
    };
    for (const Case& c : cases) {
        rp.set_flags(c.flags);
        const std::array<int16_t, 4> n = {int16_t(160 + c.nx), int16_t(100 + c.ny), c.nz, 0};
        put_transformed({{10, 10, 0, 0}, {60, 10, 0, 0}, {10, 60, 0, 0}, n, n, n}, {{0, 1, 2}});
        render();
        EXPECT_EQ(inside(), c.colour) << int(c.flags) << " " << c.nx;
    }
}

TEST_F(Render, NothingDrawnWithoutAModeOrWithoutVisibleFaces) {
    fill_texture(9);
    one_face(0, 0, 0);
    for (uint8_t flags : {uint8_t(0), RF_NEAR_REJECT, RF_ENV_RAW, RF_RESERVED_LIGHT}) {
        rp.set_flags(flags);
        render();
    }
    one_face(-10, -10, -10);
    dest().set_visible_count(0);
    rp.set_flags(RF_PLANAR_UV);
    render();
    for (uint8_t p : frame()) ASSERT_EQ(p, 0);
}

TEST_F(Render, LaterFacesPaintOverEarlierOnes) {
    rp.set_flags(RF_DEPTH_SHADE);
    rp.set_shade_range(32);
    rp.set_depth_range(220);
    put_transformed({{10, 10, -220, 0}, {60, 10, -220, 0}, {10, 60, -220, 0}, {10, 10, 220, 0},
                     {60, 10, 220, 0}, {10, 60, 220, 0}},
                    {{0, 1, 2}, {3, 4, 5}});
    render();
    EXPECT_EQ(inside(), 32);
}

}  // namespace
}  // namespace sg::engine3d::test
