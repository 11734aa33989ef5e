// The window's overlay of the host's: the caption (one line) and, under it,
// the part list, a player's chapter menu. Both are text in the VGA's own 8x16
// characters on a dimmed band, drawn over the picture in the window only.
// The part being shown is marked with an arrow; the line the viewer has
// chosen with Up/Down (or clicked) sits on a lighter band.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/outputs/picture_scaler.h"
#include "host/seek/show_times.h"

namespace sg::host {

// m:ss, or m:ss.t with tenths, of a virtual time.
std::string clock_text(uint64_t t_pit_clocks, bool tenths);

// One line a step: its number, its name and its start, names padded to one
// column; the step running at `now` (if any) marked.
std::vector<std::string> part_menu_lines(const ShowTimes& times, uint64_t now_pit_clocks);

// Text lines drawn as an ARGB band (w x h): white characters, the
// `highlighted` line (-1 for none) on a lighter band than the rest.
struct TextBand {
    int w = 0, h = 0;
    std::vector<uint32_t> argb;
};
TextBand text_band(const std::vector<std::string>& lines, int highlighted_line);

constexpr int TEXT_PAD = 4;  // pixels of band around the text, at 1x

// Where the caption and the part list go in a window's output of out_w x
// out_h: at the 4:3 screen's top left, the list under the caption, both
// enlarged by the same whole multiple (about a 30th of the height a line),
// made smaller until both fit.
struct OverlayPlace {
    int scale = 1;
    Rect caption;  // empty when there is no caption
    Rect menu;     // empty when there is no list
};
OverlayPlace place_overlay(int out_w, int out_h, const TextBand& caption, const TextBand& menu);

// The list line at output pixel (x, y), if any.
std::optional<int> menu_line_at(const OverlayPlace& place, int line_count, int x, int y);

}  // namespace sg::host
