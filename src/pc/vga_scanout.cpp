// The scanout: what the CRTC, attribute controller and DAC make of video
// memory in one frame, as a picture of RGB pixels.
//
// The CRTC's row address starts at the start address latched at the last
// vertical retrace and moves on by twice the Offset register after every
// character row (maximum scan line + 1 scan lines, twice that with double
// scan). Within a line the address counts character clocks; doubleword mode
// shifts it left by 2, word mode by 1 (bit 13 or 15 into bit 0), byte mode
// not at all, and the result is a planar offset that wraps inside the 64 KB
// planes. A character clock fetches the four planes at that offset: four
// 256-colour pixels (chain-4 and the unchained mode alike), eight 16-colour
// pixels, or a character, its attribute and the glyph row from plane 2.
// In 256-colour mode the byte goes to the DAC directly (the BIOS modes load
// the attribute palette with the identity, so it would change nothing).
// Not modelled, as no mode here uses them: horizontal pixel panning and the
// CGA-compatible row-scan address substitution (Mode Control bits 0 and 1).
// The VESA mode reads its frame buffer linearly from the start address in
// doublewords, Offset x 8 bytes a line.
#include <algorithm>
#include <cstring>

#include "pc/machine.h"
#include "pc/vga.h"

namespace sg::pc {

using namespace vga_reg;

namespace {

// spread[v]: bit 7 - i of v in byte lane i, so that four plane bytes make
// eight 4-bit colours at once.
constexpr std::array<uint64_t, 256> make_spread() {
    std::array<uint64_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int i = 0; i < 8; ++i)
            if (v & (0x80 >> i)) t[v] |= uint64_t(1) << (8 * i);
    return t;
}
constexpr std::array<uint64_t, 256> SPREAD = make_spread();

// Font locations in plane 2 by character map number.
constexpr uint32_t FONT_MAP_OFFSET[8] = {0x0000, 0x4000, 0x8000, 0xC000, 0x2000, 0x6000, 0xA000, 0xE000};

constexpr uint32_t rgb_of(uint8_t r, uint8_t g, uint8_t b) {
    // 6-bit DAC components to 8 bits, the top bits repeated below.
    const auto c8 = [](uint8_t c) { return uint32_t((c << 2) | (c >> 4)); };
    return c8(r) << 16 | c8(g) << 8 | c8(b);
}

// Walks the scan lines of a frame: the row address, the scan line within the
// character row, and the line compare reset (the lines after the compare
// line show memory from address 0).
struct RowWalker {
    uint32_t ma;
    uint32_t scan;
    uint32_t row_lines;
    uint32_t pitch;
    uint32_t line_compare;
    bool changed = true;  // this line's address or scan line differs from the previous line's

    void next(uint32_t y) {
        changed = false;
        if (++scan >= row_lines) {
            scan = 0;
            ma += pitch;
            changed = true;
        }
        if (y == line_compare) {
            ma = 0;
            scan = 0;
            changed = true;
        }
    }
};

}  // namespace

uint32_t Vga::attribute_colour(uint8_t colour) const {
    const uint8_t c = colour & ac_[AC_COLOR_PLANE_ENABLE] & 0x0F;
    uint8_t v = ac_[c] & 0x3F;
    if (ac_[AC_MODE_CONTROL] & 0x80) v = uint8_t((v & 0x0F) | (ac_[AC_COLOR_SELECT] & 0x03) << 4);
    return uint32_t(v | (ac_[AC_COLOR_SELECT] & 0x0C) << 4);
}

const Picture& Vga::scan_out() {
    Picture& p = picture_;
    p.time_pit_clocks = machine_.now();
    p.refresh_hz = timing_.refresh_hz();
    const uint32_t chars = crtc_[CRTC_HORIZONTAL_DISPLAY_END] + 1u;
    const bool graphics = (ac_[AC_MODE_CONTROL] & 0x01) != 0;
    const bool colours_256 = (ac_[AC_MODE_CONTROL] & 0x40) != 0;
    const uint32_t char_dots = (seq_[SEQ_CLOCKING_MODE] & 0x01) ? 8 : 9;
    uint32_t width = chars * 8;
    if (vesa_mode_ == 0) {
        if (!graphics) width = chars * char_dots;
        else if (colours_256) width = chars * 4;
    }
    p.width = int(width);
    p.height = int(std::min<uint32_t>(timing_.display_lines, 2048));
    p.pixels.resize(size_t(p.width) * size_t(p.height));

    // A fixed-geometry monitor sizes the picture by the sync polarities:
    // 01 = 400 lines, 10 = 350, 11 = 480.
    uint32_t monitor_lines = uint32_t(p.height);
    switch (misc_ >> 6) {
    case 1: monitor_lines = 400; break;
    case 2: monitor_lines = 350; break;
    case 3: monitor_lines = 480; break;
    default: break;
    }
    p.fill_height = machine_.settings().multisync_monitor || uint32_t(p.height) >= monitor_lines
                        ? 1.0
                        : double(p.height) / double(monitor_lines);

    // Screen off (sequencer) or palette unlocked (attribute index bit 5
    // clear): the display shows black.
    if ((seq_[SEQ_CLOCKING_MODE] & 0x20) || !(ac_index_ & AC_PALETTE_ADDRESS_SOURCE)) {
        std::fill(p.pixels.begin(), p.pixels.end(), 0u);
        return p;
    }
    std::array<uint32_t, 256> rgb;
    for (int i = 0; i < 256; ++i) {
        const int c = 3 * (i & pel_mask_);
        rgb[i] = rgb_of(dac_[c], dac_[c + 1], dac_[c + 2]);
    }
    if (vesa_mode_ != 0) scan_vesa(p, rgb);
    else if (!graphics) scan_text(p, rgb);
    else if (colours_256) scan_256(p, rgb);
    else scan_planar16(p, rgb);
    return p;
}

namespace {

RowWalker start_rows(const std::array<uint8_t, CRTC_COUNT>& crtc, uint16_t start) {
    RowWalker w;
    const uint8_t msl = crtc[CRTC_MAXIMUM_SCAN_LINE];
    w.ma = start;
    w.scan = crtc[CRTC_PRESET_ROW_SCAN] & 0x1F;
    w.row_lines = ((msl & 0x1Fu) + 1) * ((msl & 0x80) ? 2 : 1);
    if (w.scan >= w.row_lines) w.scan = 0;
    w.pitch = crtc[CRTC_OFFSET] * 2u;
    w.line_compare = crtc[CRTC_LINE_COMPARE] | (crtc[CRTC_OVERFLOW] & 0x10u) << 4 | (msl & 0x40u) << 3;
    return w;
}

// Character clock counter to planar offset.
struct AddressMode {
    int shift;         // 2 doubleword, 1 word, 0 byte
    int wrap_bit;      // word mode: the counter bit that becomes bit 0
    uint32_t offset(uint32_t counter) const {
        uint32_t a = counter << shift;
        if (shift == 1) a |= (counter >> wrap_bit) & 1;
        return a & 0xFFFF;
    }
};

AddressMode address_mode(const std::array<uint8_t, CRTC_COUNT>& crtc) {
    if (crtc[CRTC_UNDERLINE_LOCATION] & 0x40) return {2, 0};
    if ((crtc[CRTC_MODE_CONTROL] & 0x40) == 0) return {1, (crtc[CRTC_MODE_CONTROL] & 0x20) ? 15 : 13};
    return {0, 0};
}

}  // namespace

void Vga::scan_256(Picture& p, const std::array<uint32_t, 256>& rgb) {
    RowWalker rows = start_rows(crtc_, latched_start_);
    const AddressMode am = address_mode(crtc_);
    const uint32_t chars = uint32_t(p.width) / 4;
    const uint8_t* planes = vram_.data();
    for (uint32_t y = 0; y < uint32_t(p.height); ++y) {
        uint32_t* out = &p.pixels[size_t(y) * p.width];
        if (!rows.changed && y > 0) {
            std::memcpy(out, out - p.width, size_t(p.width) * 4);
        } else {
            for (uint32_t c = 0; c < chars; ++c) {
                const uint8_t* q = planes + 4 * am.offset(rows.ma + c);
                out[0] = rgb[q[0]];
                out[1] = rgb[q[1]];
                out[2] = rgb[q[2]];
                out[3] = rgb[q[3]];
                out += 4;
            }
        }
        rows.next(y);
    }
}

void Vga::scan_planar16(Picture& p, const std::array<uint32_t, 256>& rgb) {
    uint32_t colour[16];
    for (int c = 0; c < 16; ++c) colour[c] = rgb[attribute_colour(uint8_t(c))];
    RowWalker rows = start_rows(crtc_, latched_start_);
    const AddressMode am = address_mode(crtc_);
    const uint32_t chars = uint32_t(p.width) / 8;
    const uint8_t* planes = vram_.data();
    for (uint32_t y = 0; y < uint32_t(p.height); ++y) {
        uint32_t* out = &p.pixels[size_t(y) * p.width];
        if (!rows.changed && y > 0) {
            std::memcpy(out, out - p.width, size_t(p.width) * 4);
        } else {
            for (uint32_t c = 0; c < chars; ++c) {
                const uint8_t* q = planes + 4 * am.offset(rows.ma + c);
                const uint64_t px = SPREAD[q[0]] | SPREAD[q[1]] << 1 | SPREAD[q[2]] << 2 | SPREAD[q[3]] << 3;
                out[0] = colour[px & 0x0F];
                out[1] = colour[(px >> 8) & 0x0F];
                out[2] = colour[(px >> 16) & 0x0F];
                out[3] = colour[(px >> 24) & 0x0F];
                out[4] = colour[(px >> 32) & 0x0F];
                out[5] = colour[(px >> 40) & 0x0F];
                out[6] = colour[(px >> 48) & 0x0F];
                out[7] = colour[(px >> 56) & 0x0F];
                out += 8;
            }
        }
        rows.next(y);
    }
}

void Vga::scan_text(Picture& p, const std::array<uint32_t, 256>& rgb) {
    uint32_t colour[16];
    for (int c = 0; c < 16; ++c) colour[c] = rgb[attribute_colour(uint8_t(c))];
    RowWalker rows = start_rows(crtc_, latched_start_);
    const AddressMode am = address_mode(crtc_);
    const uint32_t char_dots = (seq_[SEQ_CLOCKING_MODE] & 0x01) ? 8 : 9;
    const uint32_t chars = uint32_t(p.width) / char_dots;
    const uint8_t mode_control = ac_[AC_MODE_CONTROL];
    const bool blink_enabled = (mode_control & 0x08) != 0;
    const bool line_graphics = (mode_control & 0x04) != 0;
    // The VGA blinks the cursor every 16 frames and characters every 32.
    const bool cursor_phase = (frames_ & 8) == 0;
    const bool blink_phase = (frames_ & 16) == 0;
    const uint8_t cs = crtc_[CRTC_CURSOR_START];
    const bool cursor_shown = !(cs & 0x20) && cursor_phase;
    const uint32_t cursor_first = cs & 0x1F;
    const uint32_t cursor_last = crtc_[CRTC_CURSOR_END] & 0x1F;
    const uint32_t cursor_at = uint32_t(crtc_[CRTC_CURSOR_LOCATION_HIGH] << 8 | crtc_[CRTC_CURSOR_LOCATION_LOW]);
    const uint32_t underline = crtc_[CRTC_UNDERLINE_LOCATION] & 0x1F;
    const uint8_t cmap = seq_[SEQ_CHARACTER_MAP];
    const uint32_t font_a = FONT_MAP_OFFSET[((cmap >> 2) & 3) | ((cmap >> 3) & 4)];
    const uint32_t font_b = FONT_MAP_OFFSET[(cmap & 3) | ((cmap >> 2) & 4)];
    const uint8_t* planes = vram_.data();
    for (uint32_t y = 0; y < uint32_t(p.height); ++y) {
        uint32_t* out = &p.pixels[size_t(y) * p.width];
        const bool cursor_line = cursor_shown && rows.scan >= cursor_first && rows.scan <= cursor_last;
        for (uint32_t c = 0; c < chars; ++c) {
            const uint32_t counter = rows.ma + c;
            const uint8_t* q = planes + 4 * am.offset(counter);
            const uint8_t ch = q[0];
            const uint8_t at = q[1];
            const uint32_t font = (at & 0x08) ? font_a : font_b;
            uint32_t glyph = planes[4 * ((font + 32u * ch + rows.scan) & 0xFFFF) + 2];
            uint8_t fg = at & 0x0F;
            uint8_t bg = at >> 4;
            if (blink_enabled) {
                bg &= 7;
                if ((at & 0x80) && !blink_phase) fg = bg;
            }
            if ((at & 0x77) == 0x01 && rows.scan == underline) glyph = 0xFF;
            if (cursor_line && counter == cursor_at) glyph = 0xFF;
            const uint32_t f = colour[fg];
            const uint32_t b = colour[bg];
            const uint32_t x = f ^ b;
            out[0] = b ^ (x & (0u - ((glyph >> 7) & 1u)));
            out[1] = b ^ (x & (0u - ((glyph >> 6) & 1u)));
            out[2] = b ^ (x & (0u - ((glyph >> 5) & 1u)));
            out[3] = b ^ (x & (0u - ((glyph >> 4) & 1u)));
            out[4] = b ^ (x & (0u - ((glyph >> 3) & 1u)));
            out[5] = b ^ (x & (0u - ((glyph >> 2) & 1u)));
            out[6] = b ^ (x & (0u - ((glyph >> 1) & 1u)));
            out[7] = b ^ (x & (0u - (glyph & 1u)));
            if (char_dots == 9) out[8] = (line_graphics && ch >= 0xC0 && ch <= 0xDF && (glyph & 1)) ? f : b;
            out += char_dots;
        }
        rows.next(y);
    }
}

void Vga::scan_vesa(Picture& p, const std::array<uint32_t, 256>& rgb) {
    const uint32_t start = uint32_t(latched_start_) * 4;  // doubleword units
    const uint32_t pitch = crtc_[CRTC_OFFSET] * 8u;
    const uint8_t* fb = vram_.data();
    for (uint32_t y = 0; y < uint32_t(p.height); ++y) {
        uint32_t* out = &p.pixels[size_t(y) * p.width];
        const uint32_t row = start + y * pitch;
        if (row + uint32_t(p.width) <= VGA_MEMORY_BYTES) {
            const uint8_t* in = fb + row;
            for (int x = 0; x < p.width; ++x) out[x] = rgb[in[x]];
        } else {
            for (int x = 0; x < p.width; ++x) out[x] = rgb[fb[(row + uint32_t(x)) & (VGA_MEMORY_BYTES - 1)]];
        }
    }
}

}  // namespace sg::pc
