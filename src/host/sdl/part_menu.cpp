#include "host/sdl/part_menu.h"

#include <algorithm>
#include <cstdio>

#include "pc/clock.h"
#include "pc/vga_font.h"

namespace sg::host {

namespace {
constexpr int GLYPH_W = 8;
constexpr uint8_t MARK = 0x10;             // the VGA font's right-pointing triangle
constexpr uint32_t BAND = 0xA0000000u;     // black, partly see-through
constexpr uint32_t CHOSEN = 0xC0404080u;   // a lighter blue-grey
constexpr uint32_t INK = 0xFFFFFFFFu;
constexpr int LINES_PER_HEIGHT = 30;
}  // namespace

std::string clock_text(uint64_t t, bool tenths) {
    const uint64_t tenth = t * 10 / pc::PIT_INPUT_HZ;
    char buf[32];
    if (tenths)
        std::snprintf(buf, sizeof buf, "%u:%02u.%u", unsigned(tenth / 600), unsigned(tenth / 10 % 60),
                      unsigned(tenth % 10));
    else
        std::snprintf(buf, sizeof buf, "%u:%02u", unsigned(tenth / 600), unsigned(tenth / 10 % 60));
    return buf;
}

std::vector<std::string> part_menu_lines(const ShowTimes& times, uint64_t now) {
    size_t name_w = 0;
    for (const PartSpan& p : times.parts) name_w = std::max(name_w, p.name.size());
    const PartSpan* current = times.part_at(now);
    std::vector<std::string> lines;
    for (const PartSpan& p : times.parts) {
        char step[8];
        std::snprintf(step, sizeof step, "%2d ", p.step);
        std::string line(1, &p == current ? char(MARK) : ' ');
        line += step;
        line += p.name;
        line.append(name_w - p.name.size() + 2, ' ');
        line += clock_text(p.start_pit_clocks, false);
        lines.push_back(std::move(line));
    }
    return lines;
}

TextBand text_band(const std::vector<std::string>& lines, int highlighted) {
    TextBand band;
    size_t chars = 0;
    for (const std::string& l : lines) chars = std::max(chars, l.size());
    if (lines.empty()) return band;
    band.w = int(chars) * GLYPH_W + 2 * TEXT_PAD;
    band.h = int(lines.size()) * pc::VGA_GLYPH_HEIGHT + 2 * TEXT_PAD;
    band.argb.assign(size_t(band.w) * size_t(band.h), BAND);
    for (size_t n = 0; n < lines.size(); ++n) {
        const int top = TEXT_PAD + int(n) * pc::VGA_GLYPH_HEIGHT;
        if (int(n) == highlighted)
            for (int y = top; y < top + pc::VGA_GLYPH_HEIGHT; ++y)
                std::fill_n(band.argb.begin() + ptrdiff_t(y) * band.w, band.w, CHOSEN);
        for (size_t i = 0; i < lines[n].size(); ++i) {
            const uint8_t c = uint8_t(lines[n][i]);
            for (int y = 0; y < pc::VGA_GLYPH_HEIGHT; ++y) {
                const uint8_t bits = pc::VGA_FONT_8X16[size_t(c) * pc::VGA_GLYPH_HEIGHT + size_t(y)];
                for (int x = 0; x < GLYPH_W; ++x)
                    if (bits & (0x80 >> x))
                        band.argb[size_t(top + y) * size_t(band.w) + size_t(TEXT_PAD) + i * GLYPH_W + size_t(x)] =
                            INK;
            }
        }
    }
    return band;
}

OverlayPlace place_overlay(int out_w, int out_h, const TextBand& caption, const TextBand& menu) {
    OverlayPlace place;
    if (out_w <= 0 || out_h <= 0) return place;
    const Rect screen = screen_rect(out_w, out_h);
    int k = std::max(1, out_h / (LINES_PER_HEIGHT * pc::VGA_GLYPH_HEIGHT));
    auto fits = [&](int s) {
        const int w = std::max(caption.w, menu.w) * s + TEXT_PAD * s;
        const int h = (TEXT_PAD + caption.h + (menu.h ? TEXT_PAD + menu.h : 0)) * s;
        return w <= screen.w && h <= screen.h;
    };
    while (k > 1 && !fits(k)) --k;
    place.scale = k;
    int y = screen.y + TEXT_PAD * k;
    if (caption.h) {
        place.caption = {screen.x + TEXT_PAD * k, y, caption.w * k, caption.h * k};
        y += (caption.h + TEXT_PAD) * k;
    }
    if (menu.h) place.menu = {screen.x + TEXT_PAD * k, y, menu.w * k, menu.h * k};
    return place;
}

std::optional<int> menu_line_at(const OverlayPlace& place, int line_count, int x, int y) {
    const Rect& m = place.menu;
    if (m.w <= 0 || x < m.x || x >= m.x + m.w) return std::nullopt;
    const int row = y - m.y - TEXT_PAD * place.scale;
    if (row < 0) return std::nullopt;
    const int line = row / (pc::VGA_GLYPH_HEIGHT * place.scale);
    if (line >= line_count) return std::nullopt;
    return line;
}

}  // namespace sg::host
