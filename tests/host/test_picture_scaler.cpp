// The 4:3 layout and the scaling of pictures for files, on tiny pictures.
#include <gtest/gtest.h>

#include "host/outputs/picture_scaler.h"
#include "host/sdl/sdl_window.h"

namespace sg::host {
namespace {

pc::Picture picture(int w, int h, std::vector<uint32_t> pixels, double fill = 1.0) {
    pc::Picture p;
    p.width = w;
    p.height = h;
    p.fill_height = fill;
    p.pixels = std::move(pixels);
    return p;
}

TEST(PictureLayout, FourByThreeScreenCentredAndPictureCoversItsShare) {
    struct Case {
        int w, h;
        double fill;
        Rect want;
    };
    const Case cases[] = {
        {1280, 960, 1.0, {0, 0, 1280, 960}},
        {1280, 960, 5.0 / 6.0, {0, 80, 1280, 800}},
        {1920, 1080, 1.0, {240, 0, 1440, 1080}},   // pillarbox on a wide screen
        {800, 1000, 1.0, {0, 200, 800, 600}},      // letterbox on a tall one
        {960, 720, 5.0 / 6.0, {0, 60, 960, 600}},
        {1000, 720, 1.0, {20, 0, 960, 720}},
        {1, 1, 1.0, {0, 0, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture_rect(c.w, c.h, c.fill), c.want) << c.w << "x" << c.h << " " << c.fill;
}

TEST(PictureScaler, SharpAtWholeRatiosRepeatsPixels) {
    const pc::Picture p = picture(2, 2, {0x112233, 0x445566, 0x778899, 0xAABBCC});
    std::vector<uint32_t> out;
    scale_picture(p, 8, 6, ScaleFilter::sharp, out);
    ASSERT_EQ(out.size(), 48u);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(out[size_t(y * 8 + x)], p.pixels[size_t((y / 3) * 2 + x / 4)]) << x << "," << y;
}

TEST(PictureScaler, LetterboxLeavesBlackBarsAboveAndBelow) {
    // fill 2/3 of a 6-row screen: rows 1..4 hold the picture, rows 0 and 5 are black.
    const pc::Picture p = picture(1, 2, {0xFFFFFF, 0x808080}, 2.0 / 3.0);
    std::vector<uint32_t> out;
    scale_picture(p, 8, 6, ScaleFilter::sharp, out);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(out[size_t(x)], 0u);
        EXPECT_EQ(out[size_t(8 + x)], 0xFFFFFFu);
        EXPECT_EQ(out[size_t(16 + x)], 0xFFFFFFu);
        EXPECT_EQ(out[size_t(24 + x)], 0x808080u);
        EXPECT_EQ(out[size_t(32 + x)], 0x808080u);
        EXPECT_EQ(out[size_t(40 + x)], 0u);
    }
}

TEST(PictureScaler, SharpBlendsOnlyWhereTwoPixelsShareAnOutputPixel) {
    // Two source pixels over three outputs: the middle one is half of each.
    const pc::Picture p = picture(2, 1, {0x000000, 0xC8C8C8});
    std::vector<uint32_t> out;
    scale_picture(p, 3, 2, ScaleFilter::sharp, out);  // a 3x2 output is a 3x2 screen
    ASSERT_EQ(out.size(), 6u);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(out[size_t(3 * y)], 0x000000u);
        EXPECT_EQ(out[size_t(3 * y + 1)], 0x646464u);
        EXPECT_EQ(out[size_t(3 * y + 2)], 0xC8C8C8u);
    }
}

TEST(PictureScaler, SmoothInterpolatesBetweenPixelCentres) {
    const pc::Picture p = picture(2, 1, {0x000000, 0x808080});
    std::vector<uint32_t> out;
    scale_picture(p, 4, 3, ScaleFilter::smooth, out);
    // Centres at -1/4, 1/4, 3/4 and 5/4 source pixels, clamped at the edges.
    const uint32_t want[4] = {0x000000, 0x202020, 0x606060, 0x808080};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(out[size_t(y * 4 + x)], want[x]) << x << "," << y;
}

TEST(PictureScaler, SharpReductionAveragesWhatEachOutputPixelCovers) {
    // Eight columns onto four: each output pixel is the mean of two.
    std::vector<uint32_t> px;
    for (int y = 0; y < 3; ++y)
        for (uint32_t v : {0x00u, 0x40u, 0x80u, 0xC0u, 0x10u, 0x10u, 0xFFu, 0x01u})
            px.push_back(v * 0x010101u);
    std::vector<uint32_t> out;
    scale_picture(picture(8, 3, px), 4, 3, ScaleFilter::sharp, out);
    ASSERT_EQ(out.size(), 12u);
    const uint32_t want[4] = {0x202020, 0xA0A0A0, 0x101010, 0x808080};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(out[size_t(y * 4 + x)], want[x]) << x << "," << y;
}

TEST(PictureScaler, ChannelsStaySeparate) {
    const pc::Picture p = picture(2, 1, {0xFF0000, 0x0000FF});
    std::vector<uint32_t> out;
    scale_picture(p, 3, 2, ScaleFilter::sharp, out);
    EXPECT_EQ(out[1], 0x800080u);
}

TEST(PictureScaler, MissingPixelsGiveBlack) {
    std::vector<uint32_t> out;
    scale_picture(picture(0, 0, {}), 8, 6, ScaleFilter::sharp, out);
    EXPECT_EQ(out, std::vector<uint32_t>(48, 0));
    scale_picture(picture(4, 4, {1, 2, 3}), 8, 6, ScaleFilter::smooth, out);  // too few pixels
    EXPECT_EQ(out, std::vector<uint32_t>(48, 0));
}

TEST(PictureScaler, TextModeToRecordingSizeKeepsEveryColumnsShare) {
    // 720 columns onto 1280: each output pixel draws at most two columns, so
    // a single lit column lights 1 or 2 output pixels whose weights sum to
    // the column's share (1280/720 of a full pixel).
    std::vector<uint32_t> px(720 * 400, 0);
    for (int y = 0; y < 400; ++y) px[size_t(y * 720 + 100)] = 0xFF0000;
    std::vector<uint32_t> out;
    scale_picture(picture(720, 400, px), 1280, 960, ScaleFilter::sharp, out);
    uint32_t red = 0;
    int lit = 0;
    for (int x = 0; x < 1280; ++x) {
        const uint32_t r = out[size_t(500 * 1280 + x)] >> 16;
        red += r;
        lit += r != 0;
    }
    EXPECT_LE(lit, 3);
    EXPECT_NEAR(double(red), 255.0 * 1280.0 / 720.0, 2.0);
}

// The BT.601 limited-range values of the colour bars' corners, and each
// chroma sample as the mean of its 2x2 block.
TEST(YuvConversion, Bt601LimitedRangeWithChromaFromEachTwoByTwoBlock) {
    struct Case {
        uint32_t rgb;
        uint8_t y, cb, cr;
    };
    const Case cases[] = {
        {0x000000, 16, 128, 128},  {0xFFFFFF, 235, 128, 128}, {0xFF0000, 82, 90, 240},
        {0x00FF00, 144, 54, 34},   {0x0000FF, 41, 240, 110},  {0x808080, 126, 128, 128},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> px(4 * 2, c.rgb);
        uint8_t out[4 * 2 * 3 / 2];
        rgb_to_yuv420_bt601(px.data(), 4, 2, out);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], c.y) << std::hex << c.rgb;
        EXPECT_EQ(out[8], c.cb) << std::hex << c.rgb;
        EXPECT_EQ(out[9], c.cb);
        EXPECT_EQ(out[10], c.cr) << std::hex << c.rgb;
        EXPECT_EQ(out[11], c.cr);
    }
    // Left block half white, half black; right block all red.
    const std::vector<uint32_t> px = {0xFFFFFF, 0x000000, 0xFF0000, 0xFF0000,
                                      0x000000, 0xFFFFFF, 0xFF0000, 0xFF0000};
    uint8_t out[12];
    rgb_to_yuv420_bt601(px.data(), 4, 2, out);
    EXPECT_EQ((std::vector<uint8_t>(out, out + 8)),
              (std::vector<uint8_t>{235, 16, 82, 82, 16, 235, 82, 82}));
    EXPECT_EQ(out[8], 128);   // grey's Cb
    EXPECT_EQ(out[9], 90);    // red's
    EXPECT_EQ(out[10], 128);
    EXPECT_EQ(out[11], 240);
}

// --scale 8 on a 1080p desktop would open at 2560x1920: the window keeps
// 4:3 inside the usable area instead.
TEST(WindowSize, ScaleIsKeptWhereItFitsElseTheLargest4By3Inside) {
    const std::tuple<int, int, int, WindowSize> cases[] = {
        {3, 1920, 1040, {960, 720}},   {4, 1920, 1040, {1280, 960}}, {5, 1920, 1040, {1384, 1038}},
        {8, 1920, 1040, {1384, 1038}}, {8, 3840, 2160, {2560, 1920}}, {2, 800, 600, {640, 480}},
        {3, 800, 600, {800, 600}},     {5, 1024, 1400, {1024, 768}}, {3, 0, 0, {960, 720}},
    };
    for (const auto& [scale, w, h, want] : cases) {
        const WindowSize got = fit_window(scale, w, h);
        EXPECT_EQ(got, want) << scale << " on " << w << "x" << h << ": " << got.w << "x" << got.h;
        if (w > 0) {
            EXPECT_LE(got.w, w);
            EXPECT_LE(got.h, h);
        }
        EXPECT_EQ(got.w * 3, got.h * 4);
    }
}

}  // namespace
}  // namespace sg::host
