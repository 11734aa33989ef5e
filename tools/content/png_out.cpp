#include "png_out.h"

#include <png.h>

#include <cstdio>
#include <optional>

#include "color.h"

namespace sg::content {

namespace {

// libpng's errors end in a longjmp back to the encoder; nothing is printed,
// the caller says what failed.
[[noreturn]] void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warn(png_structp, png_const_charp) {}

void append_bytes(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

std::optional<std::vector<uint8_t>> encode_png(int width, int height, int color_type, const uint8_t* rows,
                                               size_t row_bytes, const Palette* pal) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_warn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, append_bytes, nullptr);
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
    return out;
}

bool write_png(const std::string& path, const std::optional<std::vector<uint8_t>>& bytes) {
    if (!bytes) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
    return (std::fclose(f) == 0) && written;
}

}  // namespace

std::optional<std::vector<uint8_t>> encode_png_indexed(int width, int height, const uint8_t* pixels,
                                                       const Palette& pal) {
    return encode_png(width, height, PNG_COLOR_TYPE_PALETTE, pixels, static_cast<size_t>(width), &pal);
}

bool write_png_indexed(const std::string& path, int width, int height, const uint8_t* pixels, const Palette& pal) {
    return write_png(path, encode_png_indexed(width, height, pixels, pal));
}

bool write_png_rgb(const std::string& path, int width, int height, const uint8_t* rgb) {
    return write_png(path, encode_png(width, height, PNG_COLOR_TYPE_RGB, rgb, static_cast<size_t>(width) * 3, nullptr));
}

}  // namespace sg::content
