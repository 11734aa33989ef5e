#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <limits>

namespace sg::content {

Coverage render_text(const std::string& font_path, const std::string& text, const TextStyle& style, int margin) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) return {};
    FT_Face face = nullptr;
    if (FT_New_Face(lib, font_path.c_str(), 0, &face)) {
        FT_Done_FreeType(lib);
        return {};
    }
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(style.em_pixels * 64)), 72, 72);
    FT_Matrix m{0x10000, 0, 0, static_cast<FT_Fixed>(std::lround(style.y_stretch * 65536))};
    FT_Set_Transform(face, &m, nullptr);

    // Lay the glyphs into a canvas generous enough for any ascent and descent.
    int pad = static_cast<int>(style.em_pixels * 2 * std::max(1.0, style.y_stretch)) + 8;
    int canvas_w = pad * 2 + static_cast<int>(static_cast<double>(text.size()) * (style.em_pixels * 1.6 + style.tracking + 2 * style.embolden));
    int canvas_h = pad * 2;
    std::vector<float> canvas(static_cast<size_t>(canvas_w) * canvas_h, 0.0f);
    double pen_x = pad;
    int baseline = pad + pad / 2;
    FT_UInt prev = 0;
    for (unsigned char ch : text) {
        FT_UInt gi = FT_Get_Char_Index(face, ch);
        if (prev && gi && FT_HAS_KERNING(face)) {
            FT_Vector k;
            FT_Get_Kerning(face, prev, gi, FT_KERNING_DEFAULT, &k);
            pen_x += static_cast<double>(k.x) / 64.0;
        }
        if (FT_Load_Glyph(face, gi, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING)) continue;
        if (style.embolden > 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_Outline_Embolden(&face->glyph->outline, static_cast<FT_Pos>(std::lround(style.embolden * 2 * 64)));
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) continue;
        const FT_Bitmap& bm = face->glyph->bitmap;
        int ox = static_cast<int>(std::lround(pen_x)) + face->glyph->bitmap_left;
        int oy = baseline - face->glyph->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned c = 0; c < bm.width; ++c) {
                int x = ox + static_cast<int>(c), y = oy + static_cast<int>(r);
                if (x < 0 || y < 0 || x >= canvas_w || y >= canvas_h) continue;
                float a = bm.buffer[static_cast<size_t>(r) * static_cast<size_t>(bm.pitch) + c] / 255.0f;
                float& dst = canvas[static_cast<size_t>(y) * canvas_w + x];
                dst = std::max(dst, a);
            }
        pen_x += static_cast<double>(face->glyph->advance.x) / 64.0 + style.tracking + 2 * style.embolden;
        prev = gi;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    int x0 = canvas_w, y0 = canvas_h, x1 = -1, y1 = -1;
    for (int y = 0; y < canvas_h; ++y)
        for (int x = 0; x < canvas_w; ++x)
            if (canvas[static_cast<size_t>(y) * canvas_w + x] > 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    Coverage out;
    if (x1 < 0) return out;
    out.width = x1 - x0 + 1 + 2 * margin;
    out.height = y1 - y0 + 1 + 2 * margin;
    out.alpha.assign(static_cast<size_t>(out.width) * out.height, 0.0f);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            out.alpha[static_cast<size_t>(y - y0 + margin) * out.width + (x - x0 + margin)] =
                canvas[static_cast<size_t>(y) * canvas_w + x];
    return out;
}

namespace {

// One-dimensional squared distance transform of f (lower envelope of parabolas).
void edt_1d(const std::vector<double>& f, std::vector<double>& d, int n) {
    std::vector<int> v(static_cast<size_t>(n));
    std::vector<double> z(static_cast<size_t>(n) + 1);
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    for (int q = 1; q < n; ++q) {
        double s;
        for (;;) {
            int p = v[static_cast<size_t>(k)];
            s = ((f[static_cast<size_t>(q)] + q * q) - (f[static_cast<size_t>(p)] + p * p)) / (2.0 * q - 2.0 * p);
            if (s <= z[static_cast<size_t>(k)] && k > 0) {
                --k;
                continue;
            }
            break;
        }
        ++k;
        v[static_cast<size_t>(k)] = q;
        z[static_cast<size_t>(k)] = s;
        z[static_cast<size_t>(k) + 1] = std::numeric_limits<double>::infinity();
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[static_cast<size_t>(k) + 1] < q) ++k;
        int p = v[static_cast<size_t>(k)];
        d[static_cast<size_t>(q)] = (q - p) * (q - p) + f[static_cast<size_t>(p)];
    }
}

std::vector<double> edt_2d(const std::vector<bool>& seed, int w, int h) {
    const double INF = 1e20;
    std::vector<double> g(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < g.size(); ++i) g[i] = seed[i] ? 0 : INF;
    std::vector<double> f(static_cast<size_t>(std::max(w, h))), d(f.size());
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) f[static_cast<size_t>(y)] = g[static_cast<size_t>(y) * w + x];
        edt_1d(f, d, h);
        for (int y = 0; y < h; ++y) g[static_cast<size_t>(y) * w + x] = d[static_cast<size_t>(y)];
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) f[static_cast<size_t>(x)] = g[static_cast<size_t>(y) * w + x];
        edt_1d(f, d, w);
        for (int x = 0; x < w; ++x) g[static_cast<size_t>(y) * w + x] = d[static_cast<size_t>(x)];
    }
    return g;
}

}  // namespace

std::vector<float> signed_distance(const Coverage& c) {
    size_t n = static_cast<size_t>(c.width) * c.height;
    std::vector<bool> inside(n), outside(n);
    for (size_t i = 0; i < n; ++i) {
        inside[i] = c.alpha[i] >= 0.5f;
        outside[i] = !inside[i];
    }
    std::vector<double> to_in = edt_2d(inside, c.width, c.height);
    std::vector<double> to_out = edt_2d(outside, c.width, c.height);
    std::vector<float> sd(n);
    for (size_t i = 0; i < n; ++i)
        sd[i] = inside[i] ? -static_cast<float>(std::sqrt(to_out[i]) - 0.5)
                          : static_cast<float>(std::sqrt(to_in[i]) - 0.5);
    return sd;
}

Coverage downsample(const Coverage& c, int fx, int fy) {
    Coverage out;
    out.width = c.width / fx;
    out.height = c.height / fy;
    out.alpha.assign(static_cast<size_t>(out.width) * out.height, 0.0f);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            double s = 0;
            for (int j = 0; j < fy; ++j)
                for (int i = 0; i < fx; ++i) s += c.at(x * fx + i, y * fy + j);
            out.alpha[static_cast<size_t>(y) * out.width + x] = static_cast<float>(s / (fx * fy));
        }
    return out;
}

}  // namespace sg::content
