#include "host/outputs/picture_scaler.h"

#include <algorithm>
#include <array>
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

// The weighted sum of n pixels, pixel(k) for k < n, rounded.
template <class Pixel>
uint32_t blend_of(Pixel pixel, int n, const uint32_t* w) {
    if (n == 1) return pixel(0);
    uint64_t r = 0, g = 0, b = 0;
    for (int k = 0; k < n; ++k) {
        const uint32_t p = pixel(k);
        r += uint64_t((p >> 16) & 0xFF) * w[k];
        g += uint64_t((p >> 8) & 0xFF) * w[k];
        b += uint64_t(p & 0xFF) * w[k];
    }
    const uint64_t half = WEIGHT_ONE / 2;
    return uint32_t(((r + half) >> 16) << 16 | ((g + half) >> 16) << 8 | ((b + half) >> 16));
}

uint32_t blend(const uint32_t* px, int stride, int n, const uint32_t* w) {
    return blend_of([&](int k) { return px[k * stride]; }, n, w);
}

// Whether outputs a and b of `taps` take the same source pixels with the
// same weights (so that they come out equal); -1 is black.
bool same_taps(const Taps& taps, int a, int b) {
    if (a < 0 || b < 0) return a == b;
    if (taps.first[a] != taps.first[b] || taps.count[a] != taps.count[b]) return false;
    return std::equal(taps.weights.begin() + taps.offset[a],
                      taps.weights.begin() + taps.offset[a] + taps.count[a],
                      taps.weights.begin() + taps.offset[b]);
}

// The BT.601 matrix scaled to the limited range, in 8.8 fixed point:
// Y = 16 + (65.738 R + 129.057 G + 25.064 B) / 256 and so on.
uint8_t luma_bt601(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return uint8_t(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8));
}

// Eight lanes of 32 bits (the compiler's vector extension, on any
// processor): the luma and chroma of runs, eight at a time.
using Lanes = int32_t __attribute__((vector_size(32)));
constexpr size_t LANES = 8;

// luma_bt601 of values[0, count) into out.
void luma_of_runs(const uint32_t* values, size_t count, uint8_t* out) {
    size_t c = 0;
    for (; c + LANES <= count; c += LANES) {
        Lanes p;
        std::memcpy(&p, values + c, sizeof p);
        const Lanes r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        const Lanes y = 16 + ((66 * r + 129 * g + 25 * b + 128) >> 8);
        for (size_t k = 0; k < LANES; ++k) out[c + k] = uint8_t(y[k]);
    }
    for (; c < count; ++c) out[c] = luma_bt601(values[c]);
}

// A pixel's components 10 bits apart, so that the sums of up to four
// pixels can be added in one word.
inline uint32_t packed_components(uint32_t p) {
    return (p >> 16 & 0xFF) << 20 | (p >> 8 & 0xFF) << 10 | (p & 0xFF);
}

// packed_components of values[0, count) into out.
void packed_of_runs(const uint32_t* values, size_t count, uint32_t* out) {
    size_t c = 0;
    for (; c + LANES <= count; c += LANES) {
        Lanes p;
        std::memcpy(&p, values + c, sizeof p);
        const Lanes packed = (p >> 16 & 0xFF) << 20 | (p >> 8 & 0xFF) << 10 | (p & 0xFF);
        std::memcpy(out + c, &packed, sizeof packed);
    }
    for (; c < count; ++c) out[c] = packed_components(values[c]);
}

// Cb and Cr from the mean of four pixels, by their packed component sums:
// the 8.8 factors shifted by two more bits.
inline void chroma_of_sums(uint32_t sums, uint8_t& cb, uint8_t& cr) {
    const int r = int(sums >> 20), g = int(sums >> 10 & 0x3FF), b = int(sums & 0x3FF);
    cb = uint8_t(128 + ((-38 * r - 74 * g + 112 * b + 512) >> 10));
    cr = uint8_t(128 + ((112 * r - 94 * g - 18 * b + 512) >> 10));
}

// chroma_of_sums of top[r] + bottom[r] for r < count.
void chroma_of_runs(const uint32_t* top, const uint32_t* bottom, size_t count, uint8_t* cb, uint8_t* cr) {
    size_t c = 0;
    for (; c + LANES <= count; c += LANES) {
        Lanes t, u;
        std::memcpy(&t, top + c, sizeof t);
        std::memcpy(&u, bottom + c, sizeof u);
        const Lanes sums = t + u;
        const Lanes r = sums >> 20 & 0x3FF, g = sums >> 10 & 0x3FF, b = sums & 0x3FF;
        const Lanes u_lanes = 128 + ((-38 * r - 74 * g + 112 * b + 512) >> 10);
        const Lanes v_lanes = 128 + ((112 * r - 94 * g - 18 * b + 512) >> 10);
        for (size_t k = 0; k < LANES; ++k) {
            cb[c + k] = uint8_t(u_lanes[k]);
            cr[c + k] = uint8_t(v_lanes[k]);
        }
    }
    for (; c < count; ++c) chroma_of_sums(top[c] + bottom[c], cb[c], cr[c]);
}

inline void chroma_bt601(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint8_t& cb, uint8_t& cr) {
    chroma_of_sums(packed_components(a) + packed_components(b) + packed_components(c) + packed_components(d), cb,
                   cr);
}

// Lays runs of values over a line: run r is value[r] from start[r] to the
// next start (the last to `end`). Runs are mostly a few bytes long, so each
// is written in 8-byte stores, which may reach up to 7 bytes past its end:
// the runs after it, written later, cover that; near the line's end, runs
// are written exactly.
void fill_runs(uint8_t* line, const uint32_t* start, const uint8_t* value, size_t runs, size_t end) {
    for (size_t r = 0; r < runs; ++r) {
        const size_t from = start[r], to = r + 1 < runs ? start[r + 1] : end;
        if (to + 8 > end) {
            std::fill(line + from, line + to, value[r]);
            continue;
        }
        const uint64_t pattern = value[r] * 0x0101010101010101ull;
        for (size_t x = from; x < to; x += 8) std::memcpy(line + x, &pattern, 8);
    }
}

bool has_all_pixels(const pc::Picture& p) {
    return p.width > 0 && p.height > 0 && p.pixels.size() >= size_t(p.width) * size_t(p.height);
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
    if (!has_all_pixels(picture)) return;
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

void repeat_pixels(const pc::Picture& picture, int kx, int ky, uint32_t* out, size_t out_pitch) {
    if (!has_all_pixels(picture) || kx <= 0 || ky <= 0) return;
    const size_t w = size_t(picture.width), row_bytes = w * size_t(kx) * sizeof(uint32_t);
    for (size_t y = 0; y < size_t(picture.height); ++y) {
        const uint32_t* src = picture.pixels.data() + y * w;
        uint32_t* row = out + y * size_t(ky) * out_pitch;
        if (y > 0 && std::memcmp(src, src - w, w * sizeof(uint32_t)) == 0) {
            std::memcpy(row, row - out_pitch, row_bytes);  // a doubled line: its row above, enlarged
        } else {
            for (size_t x = 0; x < w; ++x) std::fill_n(row + x * size_t(kx), kx, src[x]);
        }
        for (int k = 1; k < ky; ++k) std::memcpy(row + size_t(k) * out_pitch, row, row_bytes);
    }
}

void rgb_to_yuv420_bt601(const uint32_t* pixels, int width, int height, uint8_t* out) {
    const size_t w = size_t(width), h = size_t(height);
    uint8_t* y_plane = out;
    uint8_t* cb_plane = out + w * h;
    uint8_t* cr_plane = cb_plane + (w / 2) * (h / 2);
    for (size_t i = 0; i < w * h; ++i) y_plane[i] = luma_bt601(pixels[i]);
    for (size_t y = 0; y < h / 2; ++y) {
        const uint32_t* top = pixels + 2 * y * w;
        const uint32_t* bottom = top + w;
        for (size_t x = 0; x < w / 2; ++x)
            chroma_bt601(top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1],
                         cb_plane[y * (w / 2) + x], cr_plane[y * (w / 2) + x]);
    }
}

// ---- by runs of equal columns ------------------------------------------------

// Output columns that take the same taps come out equal in every row, and
// so do output rows that take the same source row: the picture is worked
// out once for each run of equal columns and each source row, in the same
// arithmetic as scale_picture, and the output is filled from that.
struct PictureScaler::Layout {
    struct ColumnRun {
        int tap;  // into tx; -1: black
    };
    struct ChromaRun {
        int left, right;  // the column runs of its two pixel columns
    };
    int sw = -1, sh = -1;
    double fill = -1;
    bool complete = false;  // the picture has all its pixels
    bool blank = true;      // nothing to scale: all black
    Taps tx, ty;
    std::vector<ColumnRun> columns;  // runs of equal output columns, left to right
    std::vector<ChromaRun> chroma;   // runs of equal chroma columns
    std::vector<uint32_t> column_start;  // each column run's first output column
    std::vector<uint32_t> chroma_start;  // each chroma run's first chroma column
    std::vector<int> row_tap;        // for each output row: into ty; -1: black
    // Scratch: the column runs' values for each source row, for each
    // output row that blends source rows, and for black; each output row's;
    // one row's luma and chroma by run.
    std::vector<uint32_t> source_rows, blended_rows, black;
    std::vector<const uint32_t*> source_of;  // each source row's values
    std::vector<const uint32_t*> rows;
    std::vector<uint8_t> luma, cb, cr;
    static constexpr size_t PAIR_CACHE = 4;
    std::array<const uint32_t*, PAIR_CACHE> pair_row{};  // whose sums each slot holds
    std::vector<uint32_t> pair_sums;
    size_t pair_next = 0;
    std::vector<uint32_t> packed;  // one row's packed components by column run
};

PictureScaler::PictureScaler(int out_w, int out_h, ScaleFilter filter)
    : out_w_(out_w), out_h_(out_h), filter_(filter), layout_(std::make_unique<Layout>()) {}

PictureScaler::~PictureScaler() = default;

void PictureScaler::lay_out(const pc::Picture& picture) {
    Layout& l = *layout_;
    l.sw = picture.width;
    l.sh = picture.height;
    l.fill = picture.fill_height;
    l.complete = has_all_pixels(picture);
    Rect dst = picture_rect(out_w_, out_h_, picture.fill_height);
    l.blank = l.sw <= 0 || l.sh <= 0 || !l.complete || dst.w <= 0 || dst.h <= 0;
    if (l.blank) dst = {};
    l.tx = l.blank ? Taps{} : make_taps(l.sw, dst.w, filter_);
    l.ty = l.blank ? Taps{} : make_taps(l.sh, dst.h, filter_);
    l.columns.clear();
    l.column_start.clear();
    std::vector<int> run_of_x(static_cast<size_t>(out_w_));
    for (int x = 0; x < out_w_; ++x) {
        const int tap = x >= dst.x && x < dst.x + dst.w ? x - dst.x : -1;
        if (l.columns.empty() || !same_taps(l.tx, l.columns.back().tap, tap)) {
            l.columns.push_back({tap});
            l.column_start.push_back(uint32_t(x));
        }
        run_of_x[size_t(x)] = int(l.columns.size()) - 1;
    }
    l.chroma.clear();
    l.chroma_start.clear();
    for (int k = 0; k < out_w_ / 2; ++k) {
        const int left = run_of_x[size_t(2 * k)], right = run_of_x[size_t(2 * k + 1)];
        if (l.chroma.empty() || l.chroma.back().left != left || l.chroma.back().right != right) {
            l.chroma.push_back({left, right});
            l.chroma_start.push_back(uint32_t(k));
        }
    }
    l.row_tap.assign(size_t(out_h_), -1);
    for (int y = dst.y; y < dst.y + dst.h; ++y) l.row_tap[size_t(y)] = y - dst.y;
    l.black.assign(l.columns.size(), 0);
    l.luma.resize(l.columns.size());
    l.cb.resize(l.chroma.size());
    l.cr.resize(l.chroma.size());
}

void PictureScaler::prepare(const pc::Picture& picture) {
    Layout& l = *layout_;
    if (picture.width != l.sw || picture.height != l.sh || picture.fill_height != l.fill ||
        has_all_pixels(picture) != l.complete)
        lay_out(picture);
    const size_t runs = l.columns.size();

    // Each source row's value in every column run; a row equal to the one
    // above (the CRTC's doubled lines) shares its values.
    const int source_count = l.blank ? 0 : l.sh;
    l.source_rows.resize(size_t(source_count) * runs);
    l.source_of.resize(size_t(source_count));
    const size_t row_bytes = size_t(l.sw) * sizeof(uint32_t);
    for (int r = 0; r < source_count; ++r) {
        const uint32_t* src = picture.pixels.data() + size_t(r) * size_t(l.sw);
        if (r > 0 && std::memcmp(src, src - l.sw, row_bytes) == 0) {
            l.source_of[size_t(r)] = l.source_of[size_t(r) - 1];
            continue;
        }
        uint32_t* values = l.source_rows.data() + size_t(r) * runs;
        l.source_of[size_t(r)] = values;
        for (size_t c = 0; c < runs; ++c) {
            const int t = l.columns[c].tap;
            values[c] = t < 0 ? 0
                              : blend(src + l.tx.first[size_t(t)], 1, l.tx.count[size_t(t)],
                                      l.tx.weights.data() + l.tx.offset[size_t(t)]);
        }
    }
    // Each output row's: a source row's, a blend of source rows, or black.
    // A blend of equal rows is that row exactly (the weights sum to one).
    l.blended_rows.resize(size_t(out_h_) * runs);
    l.rows.resize(size_t(out_h_));
    for (int y = 0; y < out_h_; ++y) {
        const int t = l.row_tap[size_t(y)];
        if (t < 0) {
            l.rows[size_t(y)] = l.black.data();
            continue;
        }
        const int first = l.ty.first[size_t(t)], count = l.ty.count[size_t(t)];
        const uint32_t* const* sources = l.source_of.data() + first;
        if (std::all_of(sources + 1, sources + count, [&](const uint32_t* v) { return v == sources[0]; })) {
            l.rows[size_t(y)] = sources[0];
            continue;
        }
        uint32_t* values = l.blended_rows.data() + size_t(y) * runs;
        const uint32_t* w = l.ty.weights.data() + l.ty.offset[size_t(t)];
        for (size_t c = 0; c < runs; ++c)
            values[c] = blend_of([&](int k) { return sources[k][c]; }, count, w);
        l.rows[size_t(y)] = values;
    }

}

void PictureScaler::to_rgb(const pc::Picture& picture, uint32_t* out, size_t out_pitch) {
    prepare(picture);
    const Layout& l = *layout_;
    const size_t runs = l.columns.size(), w = size_t(out_w_);
    for (size_t y = 0; y < size_t(out_h_); ++y) {
        uint32_t* line = out + y * out_pitch;
        const uint32_t* values = l.rows[y];
        if (y > 0 && values == l.rows[y - 1]) {
            std::memcpy(line, line - out_pitch, w * sizeof(uint32_t));
            continue;
        }
        for (size_t c = 0; c < runs; ++c)
            std::fill(line + l.column_start[c], line + (c + 1 < runs ? l.column_start[c + 1] : w), values[c]);
    }
}

void PictureScaler::to_yuv420(const pc::Picture& picture, uint8_t* out) {
    prepare(picture);
    Layout& l = *layout_;
    const size_t runs = l.columns.size();
    const size_t w = size_t(out_w_), h = size_t(out_h_);
    uint8_t* y_plane = out;
    uint8_t* luma = l.luma.data();
    for (size_t y = 0; y < h; ++y) {
        uint8_t* line = y_plane + y * w;
        const uint32_t* values = l.rows[y];
        if (y > 0 && values == l.rows[y - 1]) {
            std::memcpy(line, line - w, w);
            continue;
        }
        luma_of_runs(values, runs, luma);
        fill_runs(line, l.column_start.data(), luma, runs, w);
    }
    // Chroma: each run's two pixels of a row summed by component (packed
    // 10 bits each: four pixels' sums reach 1020), kept for the few rows
    // last used, as pairs of lines share rows.
    uint8_t* cb_plane = out + w * h;
    uint8_t* cr_plane = cb_plane + (w / 2) * (h / 2);
    const size_t chroma_runs = l.chroma.size();
    auto pair_sums = [&](const uint32_t* values) -> const uint32_t* {
        for (size_t i = 0; i < Layout::PAIR_CACHE; ++i)
            if (l.pair_row[i] == values) return l.pair_sums.data() + i * chroma_runs;
        const size_t slot = l.pair_next++ % Layout::PAIR_CACHE;
        l.pair_row[slot] = values;
        uint32_t* sums = l.pair_sums.data() + slot * chroma_runs;
        uint32_t* packed = l.packed.data();
        packed_of_runs(values, runs, packed);
        for (size_t r = 0; r < chroma_runs; ++r) sums[r] = packed[l.chroma[r].left] + packed[l.chroma[r].right];
        return sums;
    };
    l.pair_sums.resize(Layout::PAIR_CACHE * chroma_runs);
    l.packed.resize(runs);
    l.pair_row.fill(nullptr);
    for (size_t j = 0; j < h / 2; ++j) {
        uint8_t* cb = cb_plane + j * (w / 2);
        uint8_t* cr = cr_plane + j * (w / 2);
        const uint32_t* top = l.rows[2 * j];
        const uint32_t* bottom = l.rows[2 * j + 1];
        if (j > 0 && top == l.rows[2 * j - 2] && bottom == l.rows[2 * j - 1]) {
            std::memcpy(cb, cb - w / 2, w / 2);
            std::memcpy(cr, cr - w / 2, w / 2);
            continue;
        }
        const uint32_t* top_sums = pair_sums(top);
        const uint32_t* bottom_sums = pair_sums(bottom);
        uint8_t* run_cb = l.cb.data();
        uint8_t* run_cr = l.cr.data();
        chroma_of_runs(top_sums, bottom_sums, chroma_runs, run_cb, run_cr);
        fill_runs(cb, l.chroma_start.data(), run_cb, chroma_runs, w / 2);
        fill_runs(cr, l.chroma_start.data(), run_cr, chroma_runs, w / 2);
    }
}

}  // namespace sg::host
