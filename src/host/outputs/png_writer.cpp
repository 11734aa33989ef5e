#include "host/outputs/png_writer.h"

#include "host/outputs/png_row_filter.h"

#include <png.h>

#include <csetjmp>

namespace sg::host {

namespace {

void on_png_error(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error && error->empty()) *error = message;
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// The output's own message (with the file's name and the reason) wins over
// libpng's word for it.
void write_to_output(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<cli::OutputFile*>(png_get_io_ptr(png));
    if (!out->write(data, n)) png_error(png, "write failed");
}

void flush_nothing(png_structp) {}

int png_filter_flag(PngRowFilter f) {
    switch (f) {
    case PngRowFilter::none: return PNG_FILTER_NONE;
    case PngRowFilter::sub: return PNG_FILTER_SUB;
    case PngRowFilter::up: return PNG_FILTER_UP;
    case PngRowFilter::average: return PNG_FILTER_AVG;
    case PngRowFilter::paeth: return PNG_FILTER_PAETH;
    }
    return PNG_ALL_FILTERS;
}

}  // namespace

std::string write_png(const std::string& path, int width, int height,
                      const std::vector<uint32_t>& pixels) {
    std::string error;
    const auto out = cli::OutputFile::open(path, error);
    if (!out) return error;
    error = write_png(*out, width, height, pixels);
    if (error.empty() && !out->commit()) error = out->error();
    return error;
}

std::string write_png(cli::OutputFile& out, int width, int height, const std::vector<uint32_t>& pixels) {
    if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height))
        return "no picture to write";

    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        rgb[3 * i] = uint8_t(pixels[i] >> 16);
        rgb[3 * i + 1] = uint8_t(pixels[i] >> 8);
        rgb[3 * i + 2] = uint8_t(pixels[i]);
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[size_t(y)] = rgb.data() + size_t(y) * size_t(width) * 3;

    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error,
                                              on_png_warning);
    if (!png) return "out of memory";
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "out of memory";
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (!out.error().empty()) return out.error();
        return error.empty() ? std::string("libpng failed") : error;
    }
    png_set_write_fn(png, &out, write_to_output, flush_nothing);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // libpng tries every filter on every row, byte by byte, which costs as
    // much as compressing; each row's filter is chosen here by the same rule
    // instead and libpng told it, so the file is the one libpng would write.
    // The first row goes with all filters allowed, as libpng then keeps the
    // row above that up, average and Paeth need (and compresses with the
    // strategy it takes for filtered rows); a picture one pixel wide or high
    // is left to libpng alone, as it narrows its filters for those (as is
    // one wider than the chooser's sums can hold).
    const bool choose_here = width > 1 && height > 1 && size_t(width) * 3 <= PNG_ROW_FILTER_LONGEST_ROW_BYTES;
    for (int y = 0; y < height; ++y) {
        if (choose_here && y > 0)
            png_set_filter(png, PNG_FILTER_TYPE_BASE,
                           png_filter_flag(choose_png_row_filter(rows[size_t(y)], rows[size_t(y) - 1],
                                                                 size_t(width) * 3, 3)));
        png_write_row(png, rows[size_t(y)]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.error();
}

}  // namespace sg::host
