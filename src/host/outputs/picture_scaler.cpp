#include "host/outputs/picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sg::host {

namespace {

constexpr uint32_t WEIGHT_ONE = 65536;  // weights are 16.16 fixed point, summing to one

// For every output position, the source pixels it takes and their weights.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;  // into weights
    std::vector<uint32_t> weights;

    void add(int f, std::initializer_list<uint32_t> w) { add(f, std::vector<uint32_t>(w)); }
    void add(int f, const std::vector<uint32_t>& w) {
        first.push_back(f);
        count.push_back(int(w.size()));
        offset.push_back(int(weights.size()));
        weights.insert(weights.end(), w.begin(), w.end());
    }
};

// Box filter: in units where a source pixel is `dst` long and an output pixel
// `src` long, output o spans [o*src, (o+1)*src) and source i spans
// [i*dst, (i+1)*dst); the overlap over `src` is the weight.
Taps box_taps(int src, int dst) {
    Taps taps;
    const int64_t s = src, d = dst;
    for (int64_t o = 0; o < d; ++o) {
        const int64_t lo = o * s, hi = lo + s;
        const int first = int(lo / d);
        const int last = int((hi - 1) / d);
        std::vector<uint32_t> w;
        uint32_t sum = 0;
        size_t biggest = 0;
        for (int i = first; i <= last; ++i) {
            const int64_t overlap = std::min(hi, (i + 1) * d) - std::max(lo, i * d);
            w.push_back(uint32_t(overlap * WEIGHT_ONE / s));
            sum += w.back();
            if (w.back() > w[biggest]) biggest = w.size() - 1;
        }
        w[biggest] += WEIGHT_ONE - sum;  // rounding leftovers go to the main pixel
        taps.add(first, w);
    }
    return taps;
}

// Bilinear: output o samples the source at its centre, (o + 1/2) src/dst - 1/2.
Taps linear_taps(int src, int dst) {
    Taps taps;
    const int64_t s = src, d = dst;
    for (int64_t o = 0; o < d; ++o) {
        // Centre in 16.16 source pixels, floored.
        const int64_t num = ((2 * o + 1) * s - d) * int64_t(WEIGHT_ONE);
        int64_t c = num >= 0 ? num / (2 * d) : -((-num + 2 * d - 1) / (2 * d));
        if (c < 0) c = 0;
        int i0 = int(c / WEIGHT_ONE);
        uint32_t f = uint32_t(c % WEIGHT_ONE);
        if (i0 >= src - 1) {
            i0 = src - 1;
            f = 0;
        }
        if (f == 0) {
            taps.add(i0, {WEIGHT_ONE});
        } else {
            taps.add(i0, {WEIGHT_ONE - f, f});
        }
    }
    return taps;
}

Taps make_taps(int src, int dst, ScaleFilter filter) {
    return filter == ScaleFilter::sharp ? box_taps(src, dst) : linear_taps(src, dst);
}

uint32_t blend(const uint32_t* px, int stride, int n, const uint32_t* w) {
    if (n == 1) return px[0];
    uint64_t r = 0, g = 0, b = 0;
    for (int k = 0; k < n; ++k) {
        const uint32_t p = px[k * stride];
        r += uint64_t((p >> 16) & 0xFF) * w[k];
        g += uint64_t((p >> 8) & 0xFF) * w[k];
        b += uint64_t(p & 0xFF) * w[k];
    }
    const uint64_t half = WEIGHT_ONE / 2;
    return uint32_t(((r + half) >> 16) << 16 | ((g + half) >> 16) << 8 | ((b + half) >> 16));
}

}  // namespace

Rect screen_rect(int out_w, int out_h) {
    Rect r;
    if (int64_t(out_w) * 3 >= int64_t(out_h) * 4) {
        r.h = out_h;
        r.w = int((int64_t(out_h) * 4 + 1) / 3);
    } else {
        r.w = out_w;
        r.h = int((int64_t(out_w) * 3 + 2) / 4);
    }
    r.w = std::min(r.w, out_w);
    r.h = std::min(r.h, out_h);
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

Rect picture_rect(int out_w, int out_h, double fill_height) {
    const Rect screen = screen_rect(out_w, out_h);
    const double fill = std::clamp(fill_height, 0.0, 1.0);
    Rect r = screen;
    r.h = int(std::lround(double(screen.h) * fill));
    r.y = screen.y + (screen.h - r.h) / 2;
    return r;
}

void scale_picture(const pc::Picture& picture, int out_w, int out_h, ScaleFilter filter,
                   std::vector<uint32_t>& out) {
    out.assign(size_t(std::max(out_w, 0)) * size_t(std::max(out_h, 0)), 0);
    const int sw = picture.width, sh = picture.height;
    if (sw <= 0 || sh <= 0 || picture.pixels.size() < size_t(sw) * size_t(sh)) return;
    const Rect dst = picture_rect(out_w, out_h, picture.fill_height);
    if (dst.w <= 0 || dst.h <= 0) return;

    // Horizontal pass over every source row, then the vertical pass into the
    // output rows; an output row that takes a single source row is a copy.
    const Taps tx = make_taps(sw, dst.w, filter);
    const Taps ty = make_taps(sh, dst.h, filter);
    std::vector<uint32_t> rows(size_t(sh) * size_t(dst.w));
    for (int y = 0; y < sh; ++y) {
        const uint32_t* src = picture.pixels.data() + size_t(y) * size_t(sw);
        uint32_t* row = rows.data() + size_t(y) * size_t(dst.w);
        for (int x = 0; x < dst.w; ++x)
            row[x] = blend(src + tx.first[x], 1, tx.count[x], tx.weights.data() + tx.offset[x]);
    }
    for (int y = 0; y < dst.h; ++y) {
        uint32_t* o = out.data() + size_t(dst.y + y) * size_t(out_w) + size_t(dst.x);
        const uint32_t* src = rows.data() + size_t(ty.first[y]) * size_t(dst.w);
        const uint32_t* w = ty.weights.data() + ty.offset[y];
        if (ty.count[y] == 1) {
            std::memcpy(o, src, size_t(dst.w) * sizeof(uint32_t));
            continue;
        }
        for (int x = 0; x < dst.w; ++x) o[x] = blend(src + x, dst.w, ty.count[y], w);
    }
}

void rgb_to_yuv420_bt601(const uint32_t* pixels, int width, int height, uint8_t* out) {
    // The BT.601 matrix scaled to the limited range, in 8.8 fixed point:
    // Y = 16 + (65.738 R + 129.057 G + 25.064 B) / 256 and so on.
    const size_t w = size_t(width), h = size_t(height);
    uint8_t* y_plane = out;
    uint8_t* cb_plane = out + w * h;
    uint8_t* cr_plane = cb_plane + (w / 2) * (h / 2);
    for (size_t i = 0; i < w * h; ++i) {
        const int r = int(pixels[i] >> 16 & 0xFF), g = int(pixels[i] >> 8 & 0xFF), b = int(pixels[i] & 0xFF);
        y_plane[i] = uint8_t(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8));
    }
    for (size_t y = 0; y < h / 2; ++y) {
        const uint32_t* top = pixels + 2 * y * w;
        const uint32_t* bottom = top + w;
        for (size_t x = 0; x < w / 2; ++x) {
            int r = 0, g = 0, b = 0;
            for (const uint32_t p : {top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]}) {
                r += int(p >> 16 & 0xFF);
                g += int(p >> 8 & 0xFF);
                b += int(p & 0xFF);
            }
            // Sums of four pixels: the 8.8 factors shifted by two more bits.
            cb_plane[y * (w / 2) + x] = uint8_t(128 + ((-38 * r - 74 * g + 112 * b + 512) >> 10));
            cr_plane[y * (w / 2) + x] = uint8_t(128 + ((112 * r - 94 * g - 18 * b + 512) >> 10));
        }
    }
}

}  // namespace sg::host
