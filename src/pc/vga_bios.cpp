// The video BIOS: INT 10h functions 00h (set mode 03h, 12h or 13h; AL bit 7
// keeps video memory), 01h..03h (cursor shape and position), 08h (read the
// character at the cursor), 0Eh (teletype) and 0Fh (get mode), with the BIOS
// data area fields they keep; AH = 4Fh goes to the VESA BIOS.
//
// The register tables are the standard IBM VGA values for each mode, and
// the DAC is loaded as the BIOS loads it: the 64 EGA colours for the text
// mode and mode 12h, the default 256-colour palette for mode 13h.
#include <algorithm>
#include <cstring>

#include "pc/machine.h"
#include "pc/vga.h"
#include "pc/vga_font.h"

namespace sg::pc {

using namespace vga_reg;
using namespace vga_bda;

namespace {

struct ModeTable {
    uint8_t mode;
    uint8_t columns, rows;
    uint8_t misc;
    uint8_t seq[5];
    uint8_t crtc[CRTC_COUNT];
    uint8_t gc[GC_COUNT];
    uint8_t ac[AC_COUNT];
};

constexpr ModeTable MODES[] = {
    {0x03, 80, 25, 0x67,
     {0x03, 0x00, 0x03, 0x00, 0x02},
     {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D,
      0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00}},
    {0x12, 80, 30, 0xE3,
     {0x03, 0x01, 0x0F, 0x00, 0x06},
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D,
      0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00}},
    {0x13, 40, 25, 0x63,
     {0x03, 0x01, 0x0F, 0x00, 0x0E},
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
      0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00}},
};

const ModeTable* find_mode(uint8_t mode) {
    for (const ModeTable& t : MODES)
        if (t.mode == mode) return &t;
    return nullptr;
}

// EGA colour i (bits r'g'b'rgb, primed bits a third of full): components 0,
// 21, 42, 63.
constexpr std::array<uint8_t, 3> ega_colour(int i) {
    return {uint8_t(42 * ((i >> 2) & 1) + 21 * ((i >> 5) & 1)),
            uint8_t(42 * ((i >> 1) & 1) + 21 * ((i >> 4) & 1)),
            uint8_t(42 * (i & 1) + 21 * ((i >> 3) & 1))};
}

void load_ega_palette(std::array<uint8_t, 768>& dac) {
    dac.fill(0);
    for (int i = 0; i < 64; ++i) {
        const auto c = ega_colour(i);
        std::copy(c.begin(), c.end(), dac.begin() + 3 * i);
    }
}

// The BIOS's 256-colour palette: the 16 text colours, 16 greys, then nine
// wheels of 24 hues (three intensities x three saturations), then black.
void load_default_256_palette(std::array<uint8_t, 768>& dac) {
    dac.fill(0);
    constexpr uint8_t text_to_ega[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                         0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    for (int i = 0; i < 16; ++i) {
        const auto c = ega_colour(text_to_ega[i]);
        std::copy(c.begin(), c.end(), dac.begin() + 3 * i);
    }
    constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) std::fill_n(dac.begin() + 3 * (16 + i), 3, greys[i]);
    // Each wheel steps through five levels lo, a, b, c, hi of one channel at
    // a time: blue to magenta to red to yellow to green to cyan and back.
    constexpr uint8_t levels[9][5] = {
        {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    constexpr int8_t ramp[24][3] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
    };
    for (int w = 0; w < 9; ++w)
        for (int h = 0; h < 24; ++h)
            for (int k = 0; k < 3; ++k) dac[3 * (32 + 24 * w + h) + k] = levels[w][ramp[h][k]];
}

// Text cells [first, end) to spaces on grey. Cell c is the character at
// planar offset 2c in plane 0 and its attribute in plane 1.
void blank_cells(std::vector<uint8_t>& vram, uint32_t first, uint32_t end) {
    for (uint32_t cell = first; cell < end; ++cell) {
        vram[8 * cell] = ' ';
        vram[8 * cell + 1] = 0x07;
    }
}

}  // namespace

Vga::Vga(Machine& machine) : machine_(machine), vram_(VGA_MEMORY_BYTES, 0) {
    map_ports();
    machine.write_vector(0x10, machine.register_native("vga:int10", [this](Machine& m, Regs& r) {
        int10(m, r);
    }));
    install_vesa_rom();
    set_mode(0x03, false);
    // Power-on: the CRTC starts the first frame at line 0 at time 0.
    timing_ = compute_timing();
    retrace0_fine_ = -int64_t(timing_.retrace_start) * timing_.line_fine;
}

Vga::~Vga() = default;

void Vga::load_registers(uint8_t misc, const uint8_t* seq, const uint8_t* crtc, const uint8_t* gc,
                         const uint8_t* ac) {
    misc_ = misc;
    std::copy_n(seq, 5, seq_.begin());
    std::copy_n(crtc, CRTC_COUNT, crtc_.begin());
    std::copy_n(gc, GC_COUNT, gc_.begin());
    std::copy_n(ac, AC_COUNT, ac_.begin());
    ac_index_ = AC_PALETTE_ADDRESS_SOURCE;  // palette locked, screen on
    ac_data_next_ = false;
    pel_mask_ = 0xFF;
    dac_write_index_ = dac_read_index_ = 0;
    dac_write_component_ = dac_read_component_ = 0;
    update_write_path();
}

// The character set goes to plane 2 at 32 bytes a glyph, where the text
// mode's character generator reads it.
void Vga::load_text_font() {
    for (int c = 0; c < 256; ++c)
        for (int y = 0; y < 32; ++y)
            vram_[4u * uint32_t(32 * c + y) + 2] = y < VGA_GLYPH_HEIGHT ? VGA_FONT_8X16[16 * c + y] : 0;
}

void Vga::load_default_dac(bool colours_256) {
    if (colours_256) load_default_256_palette(dac_);
    else load_ega_palette(dac_);
}

bool Vga::set_mode(uint8_t mode, bool keep_memory) {
    const ModeTable* t = find_mode(mode);
    if (!t) return false;  // a mode this card's BIOS does not offer: nothing changes
    const bool powered = timing_.line_fine != 0;
    load_registers(t->misc, t->seq, t->crtc, t->gc, t->ac);
    vesa_mode_ = 0;
    window_base_ = 0;
    window_position_ = 0;
    bios_mode_ = mode;
    uint32_t cleared_bytes = 0;
    const bool text = (t->gc[GC_MISCELLANEOUS] & 1) == 0;
    if (text) {
        if (!keep_memory) {
            blank_cells(vram_, 0, 0x4000);  // 16 K cells at B8000h
            cleared_bytes = 0x8000;
        }
        load_text_font();
        load_default_dac(false);
    } else {
        if (!keep_memory) {
            std::fill(vram_.begin(), vram_.begin() + 4 * VGA_PLANE_BYTES, uint8_t(0));
            cleared_bytes = VGA_PLANE_BYTES;
        }
        load_default_dac(mode == 0x13);
    }

    machine_.write8(BDA_VIDEO_MODE, mode);
    machine_.write16(BDA_COLUMNS, t->columns);
    machine_.write16(BDA_PAGE_BYTES, text ? 0x1000 : 0x0000);
    machine_.write16(BDA_PAGE_START, 0);
    for (uint32_t i = 0; i < 16; ++i) machine_.write8(BDA_CURSOR_POSITIONS + i, 0);
    machine_.write8(BDA_CURSOR_SHAPE, t->crtc[CRTC_CURSOR_END]);
    machine_.write8(BDA_CURSOR_SHAPE + 1, t->crtc[CRTC_CURSOR_START]);
    machine_.write8(BDA_ACTIVE_PAGE, 0);
    machine_.write16(BDA_CRTC_PORT, vga_port::CRTC_INDEX);
    machine_.write8(BDA_ROWS_MINUS_ONE, uint8_t(t->rows - 1));
    machine_.write16(BDA_CHARACTER_HEIGHT, mode == 0x13 ? 8 : 16);
    machine_.write8(BDA_VIDEO_CONTROL, keep_memory ? 0xE0 : 0x60);
    set_cursor(0, 0);
    retime();
    // The BIOS's own time: programming some 60 registers and the DAC, and
    // clearing the memory, at the card's speed. Not at power-on, when the
    // Machine is still being built.
    if (powered) {
        const CostTable& c = machine_.costs();
        machine_.charge_bus(BusWork::video_write, Access::dword32, accesses_of(cleared_bytes, Access::dword32));
        machine_.bus_spend_ns(uint64_t(60 + 3 * 256) * c.vga_port_ns);
    }
    return true;
}

void Vga::set_cursor(int row, int col) {
    cursor_row_ = row;
    cursor_col_ = col;
    machine_.write8(BDA_CURSOR_POSITIONS, uint8_t(col));
    machine_.write8(BDA_CURSOR_POSITIONS + 1, uint8_t(row));
    const int columns = std::max<int>(1, machine_.read16(BDA_COLUMNS));
    const uint16_t at = uint16_t(row * columns + col);
    crtc_[CRTC_CURSOR_LOCATION_HIGH] = uint8_t(at >> 8);
    crtc_[CRTC_CURSOR_LOCATION_LOW] = uint8_t(at);
}

void Vga::scroll_up() {
    // Planes 0 and 1 (characters and attributes) move up one row; plane 2
    // holds the character set at the same offsets and stays.
    for (uint32_t cell = 0; cell < 80 * 24; ++cell) {
        vram_[8 * cell] = vram_[8 * (cell + 80)];
        vram_[8 * cell + 1] = vram_[8 * (cell + 80) + 1];
    }
    blank_cells(vram_, 80 * 24, 80 * 25);
}

void Vga::tty_write(uint8_t ch) {
    const bool text = (gc_[GC_MISCELLANEOUS] & 1) == 0 && vesa_mode_ == 0;
    const int columns = std::clamp<int>(machine_.read16(BDA_COLUMNS), 1, 255);
    const int rows = machine_.read8(BDA_ROWS_MINUS_ONE) + 1;
    int row = cursor_row_;
    int col = cursor_col_;
    switch (ch) {
    case '\r':
        col = 0;
        break;
    case '\n':
        ++row;
        break;
    case 7:
        break;
    case 8:
        if (col > 0) --col;
        break;
    default:
        if (text) vram_[8u * uint32_t(row * columns + col)] = ch;
        if (++col >= columns) {
            col = 0;
            ++row;
        }
        break;
    }
    if (row >= rows) {
        if (text) scroll_up();
        row = rows - 1;
    }
    set_cursor(row, col);
}

void Vga::int10(Machine& m, Regs& r) {
    switch (r.ah()) {
    case 0x00:
        set_mode(uint8_t(r.al() & 0x7F), (r.al() & 0x80) != 0);
        break;
    case 0x01:
        crtc_[CRTC_CURSOR_START] = r.ch();
        crtc_[CRTC_CURSOR_END] = r.cl();
        m.write8(BDA_CURSOR_SHAPE, r.cl());
        m.write8(BDA_CURSOR_SHAPE + 1, r.ch());
        break;
    case 0x02:
        if (r.bh() == 0) {
            set_cursor(r.dh(), r.dl());
        } else if (r.bh() < 8) {
            m.write8(BDA_CURSOR_POSITIONS + 2u * r.bh(), r.dl());
            m.write8(BDA_CURSOR_POSITIONS + 2u * r.bh() + 1, r.dh());
        }
        break;
    case 0x03: {
        const uint32_t at = BDA_CURSOR_POSITIONS + 2u * (r.bh() & 7);
        r.set_dl(m.read8(at));
        r.set_dh(m.read8(at + 1));
        r.set_cl(m.read8(BDA_CURSOR_SHAPE));
        r.set_ch(m.read8(BDA_CURSOR_SHAPE + 1));
        break;
    }
    case 0x08: {
        const uint32_t cell = 8u * uint32_t(cursor_row_ * 80 + cursor_col_);
        r.set_al(vram_[cell]);
        r.set_ah(vram_[cell + 1]);
        break;
    }
    case 0x0E:
        tty_write(r.al());
        break;
    case 0x0F:
        r.set_al(m.read8(BDA_VIDEO_MODE));
        r.set_ah(uint8_t(m.read16(BDA_COLUMNS)));
        r.set_bh(m.read8(BDA_ACTIVE_PAGE));
        break;
    case 0x4F:
        vesa(m, r);
        break;
    default:
        break;
    }
}

}  // namespace sg::pc
