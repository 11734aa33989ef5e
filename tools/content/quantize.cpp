#include "quantize.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "parallel.h"

namespace sg::content {

namespace {

// Oklab bounds of the sRGB gamut, with a margin; the histogram spans them.
constexpr double L_MIN = 0.0, L_SPAN = 1.0;
constexpr double AB_MIN = -0.35, AB_SPAN = 0.70;
constexpr int SIDE = 32;        // histogram cells per axis
constexpr int MSIDE = SIDE + 1; // moment arrays carry a zero border

int bin(double v, double lo, double span) {
    int i = static_cast<int>((v - lo) / span * SIDE);
    return std::clamp(i, 0, SIDE - 1);
}

struct Moments {
    std::vector<double> w, l, a, b, q;  // weight, first moments, sum of squares
    Moments() : w(MSIDE * MSIDE * MSIDE), l(w.size()), a(w.size()), b(w.size()), q(w.size()) {}
    static size_t at(int i, int j, int k) { return (static_cast<size_t>(i) * MSIDE + j) * MSIDE + k; }
};

struct Box {
    int i0, i1, j0, j1, k0, k1;  // exclusive lower, inclusive upper corner
};

double volume(const std::vector<double>& m, const Box& c) {
    auto M = [&](int i, int j, int k) { return m[Moments::at(i, j, k)]; };
    return M(c.i1, c.j1, c.k1) - M(c.i1, c.j1, c.k0) - M(c.i1, c.j0, c.k1) + M(c.i1, c.j0, c.k0) -
           M(c.i0, c.j1, c.k1) + M(c.i0, c.j1, c.k0) + M(c.i0, c.j0, c.k1) - M(c.i0, c.j0, c.k0);
}

// The part of a moment volume that lies below cut position `pos` on `axis`.
double bottom_at(const std::vector<double>& m, const Box& c, int axis, int pos) {
    Box lo = c;
    if (axis == 0) lo.i1 = pos;
    if (axis == 1) lo.j1 = pos;
    if (axis == 2) lo.k1 = pos;
    return volume(m, lo);
}

double variance(const Moments& m, const Box& c) {
    double w = volume(m.w, c);
    if (w <= 0) return 0;
    double l = volume(m.l, c), a = volume(m.a, c), b = volume(m.b, c);
    return volume(m.q, c) - (l * l + a * a + b * b) / w;
}

// Best cut of `c` along `axis`: the position maximising the between-part
// sum of squares; returns -1 when no cut leaves both halves non-empty.
std::pair<double, int> best_cut(const Moments& m, const Box& c, int axis) {
    int first = axis == 0 ? c.i0 : axis == 1 ? c.j0 : c.k0;
    int last = axis == 0 ? c.i1 : axis == 1 ? c.j1 : c.k1;
    double tw = volume(m.w, c), tl = volume(m.l, c), ta = volume(m.a, c), tb = volume(m.b, c);
    double best = 0;
    int where = -1;
    for (int p = first + 1; p < last; ++p) {
        double w = bottom_at(m.w, c, axis, p);
        double rw = tw - w;
        if (w <= 0 || rw <= 0) continue;
        double l = bottom_at(m.l, c, axis, p), a = bottom_at(m.a, c, axis, p), b = bottom_at(m.b, c, axis, p);
        double rl = tl - l, ra = ta - a, rb = tb - b;
        double score = (l * l + a * a + b * b) / w + (rl * rl + ra * ra + rb * rb) / rw;
        if (score > best) {
            best = score;
            where = p;
        }
    }
    return {best, where};
}

}  // namespace

std::vector<Rgb> quantize_colors(const std::vector<Rgb>& srgb_pixels, int count, int kmeans_passes) {
    // Histogram of Oklab colours; each cell keeps its weight and sums.
    Moments m;
    for (const Rgb& c : srgb_pixels) {
        Lab p = srgb_to_oklab(c);
        size_t at = Moments::at(bin(p.L, L_MIN, L_SPAN) + 1, bin(p.a, AB_MIN, AB_SPAN) + 1,
                                bin(p.b, AB_MIN, AB_SPAN) + 1);
        m.w[at] += 1;
        m.l[at] += p.L;
        m.a[at] += p.a;
        m.b[at] += p.b;
        m.q[at] += p.L * p.L + p.a * p.a + p.b * p.b;
    }
    // The cell sums, kept for the k-means passes, before the moments are made
    // cumulative.
    struct Cell {
        double w;
        Lab mean;
    };
    std::vector<Cell> cells;
    for (int i = 1; i <= SIDE; ++i)
        for (int j = 1; j <= SIDE; ++j)
            for (int k = 1; k <= SIDE; ++k) {
                size_t at = Moments::at(i, j, k);
                if (m.w[at] > 0) cells.push_back({m.w[at], {m.l[at] / m.w[at], m.a[at] / m.w[at], m.b[at] / m.w[at]}});
            }
    for (std::vector<double>* v : {&m.w, &m.l, &m.a, &m.b, &m.q}) {
        std::vector<double>& s = *v;
        for (int i = 1; i < MSIDE; ++i)
            for (int j = 1; j < MSIDE; ++j)
                for (int k = 1; k < MSIDE; ++k)
                    s[Moments::at(i, j, k)] += s[Moments::at(i - 1, j, k)] + s[Moments::at(i, j - 1, k)] +
                                               s[Moments::at(i, j, k - 1)] - s[Moments::at(i - 1, j - 1, k)] -
                                               s[Moments::at(i - 1, j, k - 1)] - s[Moments::at(i, j - 1, k - 1)] +
                                               s[Moments::at(i - 1, j - 1, k - 1)];
    }

    // Wu: split the box of largest variance at its best cut until `count`.
    std::vector<Box> boxes{{0, SIDE, 0, SIDE, 0, SIDE}};
    std::vector<double> var{variance(m, boxes[0])};
    while (static_cast<int>(boxes.size()) < count) {
        int pick = -1;
        double most = 0;
        for (size_t n = 0; n < boxes.size(); ++n)
            if (var[n] > most) {
                most = var[n];
                pick = static_cast<int>(n);
            }
        if (pick < 0) break;
        Box c = boxes[static_cast<size_t>(pick)];
        int axis = -1, where = -1;
        double best = -1;
        for (int ax = 0; ax < 3; ++ax) {
            auto [score, pos] = best_cut(m, c, ax);
            if (pos >= 0 && score > best) {
                best = score;
                axis = ax;
                where = pos;
            }
        }
        if (axis < 0) {
            var[static_cast<size_t>(pick)] = 0;  // a single cell: cannot split
            continue;
        }
        Box lo = c, hi = c;
        if (axis == 0) lo.i1 = hi.i0 = where;
        if (axis == 1) lo.j1 = hi.j0 = where;
        if (axis == 2) lo.k1 = hi.k0 = where;
        boxes[static_cast<size_t>(pick)] = lo;
        var[static_cast<size_t>(pick)] = variance(m, lo);
        boxes.push_back(hi);
        var.push_back(variance(m, hi));
    }
    std::vector<Lab> centres;
    for (const Box& c : boxes) {
        double w = volume(m.w, c);
        if (w > 0) centres.push_back({volume(m.l, c) / w, volume(m.a, c) / w, volume(m.b, c) / w});
    }

    // k-means over the histogram cells, weighted by their pixel counts.
    for (int pass = 0; pass < kmeans_passes; ++pass) {
        std::vector<double> sw(centres.size()), sl(centres.size()), sa(centres.size()), sb(centres.size());
        for (const Cell& cell : cells) {
            size_t best = 0;
            double bd = 1e30;
            for (size_t n = 0; n < centres.size(); ++n) {
                double d = oklab_distance_sq(cell.mean, centres[n]);
                if (d < bd) {
                    bd = d;
                    best = n;
                }
            }
            sw[best] += cell.w;
            sl[best] += cell.w * cell.mean.L;
            sa[best] += cell.w * cell.mean.a;
            sb[best] += cell.w * cell.mean.b;
        }
        for (size_t n = 0; n < centres.size(); ++n)
            if (sw[n] > 0) centres[n] = {sl[n] / sw[n], sa[n] / sw[n], sb[n] / sw[n]};
    }

    std::vector<Rgb> out;
    for (const Lab& c : centres) {
        Rgb s = oklab_to_srgb(c);
        out.push_back({clamp01(s.x), clamp01(s.y), clamp01(s.z)});
    }
    return out;
}

Palette build_palette(const std::vector<Rgb>& srgb_pixels, int first, int count, const Palette& base) {
    Palette pal = base;
    for (int i = first; i < first + count; ++i)
        for (int c = 0; c < 3; ++c) pal[static_cast<size_t>(i) * 3 + c] = 0;
    std::vector<Rgb> colors = quantize_colors(srgb_pixels, count);
    std::set<std::tuple<int, int, int>> seen;
    // Darkest first, so the entries read as a ramp in a palette viewer.
    std::sort(colors.begin(), colors.end(), [](const Rgb& p, const Rgb& q) {
        return srgb_to_oklab(p).L < srgb_to_oklab(q).L;
    });
    int at = first;
    for (const Rgb& c : colors) {
        auto key = std::make_tuple(int{to_dac6(c.x)}, int{to_dac6(c.y)}, int{to_dac6(c.z)});
        if (!seen.insert(key).second) continue;
        pal[static_cast<size_t>(at) * 3 + 0] = static_cast<uint8_t>(std::get<0>(key));
        pal[static_cast<size_t>(at) * 3 + 1] = static_cast<uint8_t>(std::get<1>(key));
        pal[static_cast<size_t>(at) * 3 + 2] = static_cast<uint8_t>(std::get<2>(key));
        ++at;
    }
    return pal;
}

InverseMap::InverseMap(const Palette& pal, int first, int last)
    : InverseMap(pal, [&] {
          std::array<bool, 256> allowed{};
          for (int i = first; i <= last; ++i) allowed[static_cast<size_t>(i)] = true;
          return allowed;
      }()) {}

InverseMap::InverseMap(const Palette& pal, const std::array<bool, 256>& allowed)
    : pal_(pal), cells_(64 * 64 * 64) {
    // Candidates sorted by lightness: the search walks outwards from the
    // cell's own lightness and stops once the lightness gap alone exceeds the
    // best distance found. Ties keep the lowest index, as a plain scan would.
    struct Entry {
        Lab lab;
        int index;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < 256; ++i)
        if (allowed[static_cast<size_t>(i)]) entries.push_back({palette_oklab(pal, i), i});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.lab.L < b.lab.L; });
    parallel_for(64, [&](int r6) {
        for (int g6 = 0; g6 < 64; ++g6)
            for (int b6 = 0; b6 < 64; ++b6) {
                uint8_t c[3] = {static_cast<uint8_t>(r6), static_cast<uint8_t>(g6), static_cast<uint8_t>(b6)};
                Lab p = srgb_to_oklab(dac_to_srgb(c));
                int best = entries.empty() ? 0 : entries[0].index;
                double bd = 1e30;
                auto visit = [&](const Entry& e) {
                    double d = oklab_distance_sq(p, e.lab);
                    if (d < bd || (d == bd && e.index < best)) {
                        bd = d;
                        best = e.index;
                    }
                };
                size_t mid = static_cast<size_t>(
                    std::lower_bound(entries.begin(), entries.end(), p.L,
                                     [](const Entry& e, double l) { return e.lab.L < l; }) -
                    entries.begin());
                for (size_t k = mid; k < entries.size(); ++k) {
                    double dl = entries[k].lab.L - p.L;
                    if (dl * dl > bd) break;
                    visit(entries[k]);
                }
                for (size_t k = mid; k-- > 0;) {
                    double dl = p.L - entries[k].lab.L;
                    if (dl * dl > bd) break;
                    visit(entries[k]);
                }
                cells_[(static_cast<size_t>(r6) << 12) | (g6 << 6) | b6] = static_cast<uint8_t>(best);
            }
    });
}

uint8_t InverseMap::lookup(Rgb c) const {
    return at6(to_dac6(c.x), to_dac6(c.y), to_dac6(c.z));
}

std::vector<uint8_t> dither_floyd_steinberg(const std::vector<Rgb>& srgb, int width, int height,
                                            const InverseMap& map, double strength) {
    return dither_floyd_steinberg(srgb, width, height, {&map}, std::vector<uint8_t>(srgb.size(), 0), strength);
}

std::vector<uint8_t> dither_floyd_steinberg(const std::vector<Rgb>& srgb, int width, int height,
                                            const std::vector<const InverseMap*>& maps,
                                            const std::vector<uint8_t>& which, double strength) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * height);
    std::vector<Rgb> cur(static_cast<size_t>(width) + 2), next(static_cast<size_t>(width) + 2);
    for (int y = 0; y < height; ++y) {
        std::fill(next.begin(), next.end(), Rgb{});
        bool rtl = y & 1;
        for (int n = 0; n < width; ++n) {
            int x = rtl ? width - 1 - n : n;
            int dir = rtl ? -1 : 1;
            Rgb want = srgb[static_cast<size_t>(y) * width + x] + cur[static_cast<size_t>(x) + 1];
            want = {clamp01(want.x), clamp01(want.y), clamp01(want.z)};
            const InverseMap& map = *maps[which[static_cast<size_t>(y) * width + x]];
            uint8_t idx = map.lookup(want);
            out[static_cast<size_t>(y) * width + x] = idx;
            Rgb err = (want - palette_srgb(map.palette(), idx)) * strength;
            cur[static_cast<size_t>(x + dir) + 1] += err * (7.0 / 16);
            next[static_cast<size_t>(x - dir) + 1] += err * (3.0 / 16);
            next[static_cast<size_t>(x) + 1] += err * (5.0 / 16);
            next[static_cast<size_t>(x + dir) + 1] += err * (1.0 / 16);
        }
        std::swap(cur, next);
    }
    return out;
}

double bayer16(int x, int y) {
    // Bit-interleaved reversal of (x ^ y, y): the recursive Bayer pattern.
    int v = 0;
    int a = x & 15, b = (x ^ y) & 15;
    for (int bit = 0; bit < 4; ++bit) {
        v = (v << 1) | ((b >> bit) & 1);
        v = (v << 1) | ((a >> bit) & 1);
    }
    return (v + 0.5) / 256.0;
}

std::vector<uint8_t> dither_ordered(const std::vector<Rgb>& srgb, int width, int height,
                                    const InverseMap& map, double amplitude) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double t = (bayer16(x, y) - 0.5) * amplitude;
            const Rgb& c = srgb[static_cast<size_t>(y) * width + x];
            out[static_cast<size_t>(y) * width + x] = map.lookup({c.x + t, c.y + t, c.z + t});
        }
    return out;
}

}  // namespace sg::content
