#include "png_out.h"

#include <png.h>

#include <cstdio>

#include "color.h"

namespace sg::content {

namespace {

bool write_png(const std::string& path, int width, int height, int color_type, const uint8_t* rows,
               size_t row_bytes, const Palette* pal) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, color_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[256];
    if (pal) {
        for (int i = 0; i < 256; ++i) {
            colors[i].red = static_cast<png_byte>(dac8((*pal)[static_cast<size_t>(i) * 3] & 63));
            colors[i].green = static_cast<png_byte>(dac8((*pal)[static_cast<size_t>(i) * 3 + 1] & 63));
            colors[i].blue = static_cast<png_byte>(dac8((*pal)[static_cast<size_t>(i) * 3 + 2] & 63));
        }
        png_set_PLTE(png, info, colors, 256);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rows + static_cast<size_t>(y) * row_bytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

}  // namespace

bool write_png_indexed(const std::string& path, int width, int height, const uint8_t* pixels, const Palette& pal) {
    return write_png(path, width, height, PNG_COLOR_TYPE_PALETTE, pixels, static_cast<size_t>(width), &pal);
}

bool write_png_rgb(const std::string& path, int width, int height, const uint8_t* rgb) {
    return write_png(path, width, height, PNG_COLOR_TYPE_RGB, rgb, static_cast<size_t>(width) * 3, nullptr);
}

}  // namespace sg::content
