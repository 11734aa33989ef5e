// The PNG writer chooses each row's filter itself and tells libpng; its files
// must be, byte for byte, those libpng writes with its own choice, for
// pictures that lead to every filter, ties among them, and the sizes where
// libpng narrows its filters.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "host/outputs/png_row_filter.h"
#include "host/outputs/png_writer.h"
#include "support/file_bytes.h"

namespace sg::host {
namespace {

using ::sg::test_support::read_file_bytes;

namespace fs = std::filesystem;

// Pixels are stored row by row from the top as 0xRRGGBB, width * height of them.
struct Picture {
    int width, height;
    std::vector<uint32_t> pixels;
};

// Calls `pixel` once per position, in storage order. The mask drops the top byte, so callers may
// return raw 32-bit noise or ramps that run past 0xFFFFFF.
Picture picture(int width, int height, const std::function<uint32_t(int x, int y)>& pixel) {
    Picture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.pixels.push_back(pixel(x, y) & 0xFFFFFF);
    return p;
}

// libpng left to choose every row's filter itself.
std::string written_by_libpng_alone(const Picture& p) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Output goes to memory: libpng hands back `&bytes` through png_get_io_ptr and each chunk of
    // data is appended. The empty second callback is the flush, which a string doesn't need.
    png_set_write_fn(
        png, &bytes,
        [](png_structp s, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(s))->append(reinterpret_cast<const char*>(data), n);
        },
        [](png_structp) {});
    // 8-bit RGB makes each row three bytes a pixel. No filter or compression level is set here, so
    // libpng's defaults decide both.
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(p.width) * 3);
    for (int y = 0; y < p.height; ++y) {
        // Unpacks to red, green, blue by shifts of 16, 8 and 0: 0x80FF01 becomes the bytes 80 FF
        // 01.
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c)
                row[size_t(x) * 3 + size_t(c)] = uint8_t(p.pixels[size_t(y * p.width + x)] >> (16 - 8 * c));
        png_write_row(png, row.data());
    }
    // Writes out what is still being compressed and the closing chunk, so `bytes` is a whole file
    // only after this call.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

TEST(PngWriter, FilesAreThoseLibpngWritesWithItsOwnFilterChoice) {
    // A fixed seed gives the same noise, and so the same pictures, on every run.
    std::mt19937 random(29);
    std::vector<uint32_t> noise(64 * 48);
    for (uint32_t& v : noise) v = uint32_t(random());
    // The 64x48 noise repeats beyond its edges: (70, 50) reads row 2, column 6, which is index
    // 134.
    auto noisy = [&](int x, int y) { return noise[size_t(y % 48 * 64 + x % 64)]; };
    // A few colours in blocks: runs that sub, up and Paeth each suit.
    auto blocks = [&](int x, int y) { return noise[size_t((y / 5) % 48 * 64 + (x / 7) % 64)] & 0xC0C0C0; };
    const struct Case {
        const char* name;
        Picture picture;
    } cases[] = {
        {"noise", picture(64, 48, noisy)},
        {"noise enlarged 4x", picture(256, 192, [&](int x, int y) { return noisy(x / 4, y / 4); })},
        {"noise enlarged 4x by 4.8x", picture(256, 230, [&](int x, int y) { return noisy(x / 4, y * 5 / 24); })},
        {"blocks", picture(200, 150, blocks)},
        {"black", picture(40, 30, [](int, int) { return 0u; })},
        {"one colour", picture(40, 30, [](int, int) { return 0x80FF01u; })},
        {"bytes of 0x80 and 0x7F", picture(40, 30, [](int x, int y) { return (x + y) % 3 ? 0x808080u : 0x7F7F7Fu; })},
        {"horizontal ramp", picture(300, 20, [](int x, int) { return uint32_t(x) * 0x010101u; })},
        {"vertical ramp", picture(20, 300, [](int, int y) { return uint32_t(y) * 0x010203u; })},
        {"diagonal ramp", picture(100, 100, [](int x, int y) { return uint32_t(x + 2 * y) * 0x030201u; })},
        {"black rows among noise", picture(64, 48, [&](int x, int y) { return y % 3 ? noisy(x, y) : 0u; })},
        {"one pixel wide", picture(1, 50, noisy)},
        {"one row high", picture(50, 1, noisy)},
        {"two by two", picture(2, 2, noisy)},
    };
    // The process id keeps test processes running at the same time from writing to one another's
    // file.
    const fs::path path = fs::temp_directory_path() / ("sg_png_writer_" + std::to_string(getpid()) + ".png");
    for (const Case& c : cases) {
        // An empty string means success; on an error the test stops here, as there would be no
        // valid file to compare.
        ASSERT_EQ(write_png(path.string(), c.picture.width, c.picture.height, c.picture.pixels), "") << c.name;
        EXPECT_TRUE(read_file_bytes(path) == written_by_libpng_alone(c.picture)) << c.name;
    }
    fs::remove(path);
}

// The choice itself, where the rule's ties and edges decide it.
TEST(PngRowFilter, LeastSignedMagnitudeFirstOnATie) {
    // A filter's weight is the sum of its output bytes' magnitudes, read as signed, so 0xFF counts
    // 1. In the second case up and Paeth both weigh 0 and the earlier, up, wins. In the last,
    // average leaves 0 for the first pixel (100 - 200/2) and 50 a byte for the second (100 -
    // 100/2), 150 in all, against 300 for sub and 600 for none, up and Paeth.
    const struct Case {
        const char* name;
        std::vector<uint8_t> row, above;
        PngRowFilter want;
    } cases[] = {
        {"all zero: every filter weighs 0, none first", {0, 0, 0, 0, 0, 0}, {9, 9, 9, 9, 9, 9}, PngRowFilter::none},
        {"as above: up weighs 0", {5, 6, 7, 5, 6, 7}, {5, 6, 7, 5, 6, 7}, PngRowFilter::up},
        {"one colour: sub weighs the first pixel only", {40, 40, 40, 40, 40, 40}, {1, 2, 3, 200, 0, 7}, PngRowFilter::sub},
        {"0xFF and 0x01 weigh 1 each", {0xFF, 0x01, 0xFF, 0x01, 0xFF, 0x01}, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, PngRowFilter::none},
        {"twice the row above: average", {100, 100, 100, 100, 100, 100}, {200, 200, 200, 0, 0, 0}, PngRowFilter::average},
    };
    // The 3 is the bytes per pixel, the distance back to the left neighbour's same channel.
    for (const Case& c : cases)
        EXPECT_EQ(choose_png_row_filter(c.row.data(), c.above.data(), c.row.size(), 3), c.want) << c.name;
}

}  // namespace
}  // namespace sg::host
