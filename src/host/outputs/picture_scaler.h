// Lays a monitor picture out on a 4:3 screen and scales it to a fixed output
// size, for recordings and screenshots. The window does the same layout on
// the graphics card (see host/sdl/sdl_window.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pc/host_hooks.h"

namespace sg::host {

enum class ScaleFilter {
    sharp,   // box filter: each source pixel covers its exact share of the output,
             // so integer ratios are nearest-neighbour and other ratios blend
             // only the one output pixel where two source pixels meet
    smooth,  // bilinear between source pixel centres
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

// The largest 4:3 screen that fits an output of out_w x out_h, centred.
Rect screen_rect(int out_w, int out_h);
// Where the picture goes on that screen: the full width, `fill_height` of the
// height, centred; the rest is black.
Rect picture_rect(int out_w, int out_h, double fill_height);

// Scales `picture` into `out` (out_w x out_h, 0x00RRGGBB, row-major) with the
// layout above. An empty picture gives a black output.
void scale_picture(const pc::Picture& picture, int out_w, int out_h, ScaleFilter filter,
                   std::vector<uint32_t>& out);

// 0x00RRGGBB pixels (width x height, both even) as planar YUV 4:2:0 into
// `out`: the Y plane, then Cb and Cr at half size each way; BT.601 in the
// limited range (Y 16..235, Cb and Cr 16..240), each chroma sample from the
// mean of its 2x2 pixels. `out` holds width * height * 3 / 2 bytes.
void rgb_to_yuv420_bt601(const uint32_t* pixels, int width, int height, uint8_t* out);

// The picture enlarged kx times across and ky times down by repeating each
// pixel, into `out` (rows `out_pitch` pixels apart, at least kx * width
// long): what nearest-neighbour sampling gives at a whole multiple.
void repeat_pixels(const pc::Picture& picture, int kx, int ky, uint32_t* out, size_t out_pitch);

// scale_picture, and scale_picture then rgb_to_yuv420_bt601, byte for byte
// in a fraction of the time: the work is done once for each run of output
// columns that take the same source pixels and each distinct source row,
// not for each output pixel. Keeps the layout for the last picture's size
// between calls (one scaler for each thread).
class PictureScaler {
public:
    PictureScaler(int out_w, int out_h, ScaleFilter filter);
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    // 0x00RRGGBB into rows `out_pitch` pixels apart.
    void to_rgb(const pc::Picture& picture, uint32_t* out, size_t out_pitch);
    // out_w and out_h even; `out` holds out_w * out_h * 3 / 2 bytes.
    void to_yuv420(const pc::Picture& picture, uint8_t* out);

private:
    struct Layout;
    void lay_out(const pc::Picture& picture);
    void prepare(const pc::Picture& picture);  // each output row's run values

    int out_w_, out_h_;
    ScaleFilter filter_;
    std::unique_ptr<Layout> layout_;
};

}  // namespace sg::host
