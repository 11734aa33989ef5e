// Whole objects through transform_object and render_object: a lit hourglass,
// a planar-textured cube and an environment-mapped hourglass, each checked
// against the
// checksum of the picture that was looked at (a smoothly lit hourglass lit
// from the upper left; a cube with a checker on its near face and stripes
// along the sides, kinked at the quad diagonals as affine mapping does; the
// checker bent around the hourglass like a reflection). With
// SANDGLASS_TEST_PICTURES set to a folder, each is also written there as a PNG
// (grey-ramp palette) to be looked at.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "meshes.h"

namespace sg::engine3d::test {
namespace {

// Index i shows grey (i mod 64) * 4: the light shades 0..50 and the texture's
// two colours all read as distinct greys. Pixels are drawn 3 x 3 to be seen.
void write_png(const std::string& path, std::span<const uint8_t> frame, int width, int height) {
    constexpr int ZOOM = 3;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width * ZOOM), png_uint_32(height * ZOOM), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        const auto g = png_byte((i & 63) * 4);
        palette[i] = {g, g, g};
    }
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(width * ZOOM));
    for (int y = 0; y < height * ZOOM; ++y) {
        for (int x = 0; x < width * ZOOM; ++x) row[size_t(x)] = frame[size_t((y / ZOOM) * width + x / ZOOM)];
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

uint64_t fnv1a(std::span<const uint8_t> bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
    return h;
}

class RenderImage : public EngineTest {
protected:
    RenderImage() {
        // 32-texel checker of colours 16 and 48.
        auto t = m.buffer(TEXTURE);
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u) t[size_t(v * 256 + u)] = ((u >> 5) ^ (v >> 5)) & 1 ? 48 : 16;
        tp.set_flags(0xFE);
        tp.set_rot_y_high(0x20);
        tp.set_rot_x_high(0x10);
        tp.set_rot_z_high(0x08);
    }
    uint64_t draw_and_save(const Mesh& mesh, const char* name) {
        mesh.write(m.buffer(SOURCE));
        std::fill(frame().begin(), frame().end(), 0);
        transform();
        render();
        const auto picture = frame().first(64000);
        if (const char* folder = std::getenv("SANDGLASS_TEST_PICTURES"))
            write_png(std::string(folder) + "/engine3d_" + name + ".png", picture, 320, 200);
        int drawn = 0;
        for (uint8_t p : picture) drawn += p != 0;
        EXPECT_GT(drawn, 5000) << name;
        return fnv1a(picture);
    }
};

TEST_F(RenderImage, LitHourglass) {
    rp.set_flags(RF_LIGHT_SHADE);
    rp.set_shade_range(0x3F);
    rp.set_colour_base(0);
    EXPECT_EQ(draw_and_save(hourglass(), "lit_hourglass"), 7195700976539683653ull);
}

TEST_F(RenderImage, PlanarTexturedCube) {
    rp.set_flags(RF_PLANAR_UV);
    rp.set_map_mul(100);
    rp.set_map_div(100);
    tp.set_rot_x_high(0x20);
    EXPECT_EQ(draw_and_save(cube(60), "planar_cube"), 9296521882533617861ull);
}

TEST_F(RenderImage, EnvironmentMappedHourglass) {
    rp.set_flags(RF_ENV_UV);
    rp.set_map_mul(80);
    rp.set_map_div(100);
    EXPECT_EQ(draw_and_save(hourglass(), "env_hourglass"), 340062269273830309ull);
}

}  // namespace
}  // namespace sg::engine3d::test
