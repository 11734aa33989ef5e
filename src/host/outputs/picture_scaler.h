// Lays a monitor picture out on a 4:3 screen and scales it to a fixed output
// size, for recordings and screenshots. The window does the same layout on
// the graphics card (see host/sdl/sdl_window.cpp).
#pragma once

#include <cstdint>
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

}  // namespace sg::host
