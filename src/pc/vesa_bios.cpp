// The VESA BIOS extension, version 1.2, as INT 10h AH = 4Fh: 4F00h
// controller information, 4F01h mode information (mode 0x101 only), 4F02h
// set mode (0x101 and the standard VGA modes; BX bit 15 keeps memory), 4F03h
// current mode, 4F05h window A position in granularity units. Every call
// answers AL = 4Fh, AH = 00h on success and 01h on failure.
//
// The machine setting `vesa` makes the BIOS answer as the different cards
// of the time did, so that each outcome of a program's probe can be reached
// through the BIOS's own answers: no extension at all (AX unchanged), a
// failing 4F00h, a block without the "VESA" signature, mode 0x101 not
// supported in hardware, or a window A that cannot be written.
#include <algorithm>
#include <cstring>

#include "pc/machine.h"
#include "pc/vga.h"

namespace sg::pc {

using namespace vga_reg;
using namespace vga_bda;

namespace {

constexpr uint16_t VESA_OK = 0x004F;
constexpr uint16_t VESA_FAILED = 0x014F;

// Where the BIOS keeps what the controller information points at, in its
// ROM at C000h.
constexpr uint16_t VIDEO_ROM_SEGMENT = 0xC000;
constexpr uint16_t ROM_MODE_LIST = 0x0080;
constexpr uint16_t ROM_OEM_STRING = 0x0090;
constexpr char OEM_STRING[] = "Sandglass VGA";

constexpr uint32_t PICTURE_BYTES_640X480 = 640 * 480;

// Mode 0x101: the 480-line timing of mode 12h with the 256-colour
// attribute and graphics settings of mode 13h, 640 bytes a line.
constexpr uint8_t VESA_MISC = 0xE3;
constexpr uint8_t VESA_SEQ[5] = {0x03, 0x01, 0x0F, 0x00, 0x0E};
constexpr uint8_t VESA_CRTC[CRTC_COUNT] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00,
                                           0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C,
                                           0xDF, 0x50, 0x40, 0xE7, 0x04, 0xA3, 0xFF};
constexpr uint8_t VESA_GC[GC_COUNT] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
constexpr uint8_t VESA_AC[AC_COUNT] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                       0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
                                       0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00};

// Mode information block offsets.
constexpr uint32_t MI_ATTRIBUTES = 0x00;
constexpr uint32_t MI_WINDOW_A_ATTRIBUTES = 0x02;
constexpr uint32_t MI_GRANULARITY_KB = 0x04;
constexpr uint32_t MI_WINDOW_KB = 0x06;
constexpr uint32_t MI_WINDOW_A_SEGMENT = 0x08;
constexpr uint32_t MI_WINDOW_FUNCTION = 0x0C;
constexpr uint32_t MI_BYTES_PER_LINE = 0x10;
constexpr uint32_t MI_WIDTH = 0x12;
constexpr uint32_t MI_HEIGHT = 0x14;
constexpr uint32_t MI_CHAR_WIDTH = 0x16;
constexpr uint32_t MI_CHAR_HEIGHT = 0x17;
constexpr uint32_t MI_PLANES = 0x18;
constexpr uint32_t MI_BITS_PER_PIXEL = 0x19;
constexpr uint32_t MI_BANKS = 0x1A;
constexpr uint32_t MI_MEMORY_MODEL = 0x1B;  // 4 = packed pixel
constexpr uint32_t MI_IMAGE_PAGES = 0x1D;
constexpr uint32_t MI_RESERVED = 0x1E;

constexpr uint32_t INFO_BLOCK_BYTES = 256;

void put16(uint8_t* info, uint32_t at, uint16_t v) {
    info[at] = uint8_t(v);
    info[at + 1] = uint8_t(v >> 8);
}

void write_info_block(Machine& m, uint32_t block, const uint8_t* info) {
    for (uint32_t i = 0; i < INFO_BLOCK_BYTES; ++i) m.write8(block + i, info[i]);
}

}  // namespace

void Vga::install_vesa_rom() {
    window_function_ = machine_.register_native("vesa:window", [this](Machine&, Regs& r) {
        vesa_window_call(r);
    });
    const uint32_t rom = uint32_t(VIDEO_ROM_SEGMENT) * 16;
    machine_.write16(rom + ROM_MODE_LIST, VESA_MODE_640X480X256);
    machine_.write16(rom + ROM_MODE_LIST + 2, 0xFFFF);
    for (uint32_t i = 0; i < sizeof OEM_STRING; ++i) machine_.write8(rom + ROM_OEM_STRING + i, uint8_t(OEM_STRING[i]));
}

bool Vga::vesa_set_mode(uint16_t bx) {
    const bool keep = (bx & 0x8000) != 0;
    const uint16_t mode = bx & 0x7FFF;
    if (mode < 0x100) return set_mode(uint8_t(mode), keep);
    if (mode != VESA_MODE_640X480X256 || machine_.settings().vesa == VesaKind::no_mode) return false;
    load_registers(VESA_MISC, VESA_SEQ, VESA_CRTC, VESA_GC, VESA_AC);
    vesa_mode_ = mode;
    bios_mode_ = 0xFF;
    window_base_ = 0;
    window_position_ = 0;
    if (!keep) std::fill(vram_.begin(), vram_.end(), uint8_t(0));
    load_default_dac(true);
    machine_.write8(BDA_VIDEO_MODE, 0xFF);
    machine_.write16(BDA_COLUMNS, 80);
    machine_.write8(BDA_ROWS_MINUS_ONE, 29);
    set_cursor(0, 0);
    retime();
    const CostTable& c = machine_.costs();
    // The BIOS clears the memory with dword stores.
    machine_.charge_bus(BusWork::video_write, Access::dword32,
                        keep ? 0 : accesses_of(PICTURE_BYTES_640X480, Access::dword32));
    machine_.bus_spend_ns(uint64_t(60 + 3 * 256) * c.vga_port_ns);
    return true;
}

void Vga::vesa_window_call(Regs& r) {
    if (r.bl() != 0) {  // only window A exists
        r.set_ax(VESA_FAILED);
        return;
    }
    if (r.bh() == 0) {
        window_position_ = r.dx();
        window_base_ = uint32_t(window_position_) * machine_.settings().vesa_granularity_kb * 1024u;
    } else if (r.bh() == 1) {
        r.set_dx(window_position_);
    } else {
        r.set_ax(VESA_FAILED);
        return;
    }
    r.set_ax(VESA_OK);
}

void Vga::vesa(Machine& m, Regs& r) {
    const VesaKind kind = m.settings().vesa;
    if (kind == VesaKind::absent) return;  // a plain VGA BIOS: AH = 4Fh is not its function
    const uint32_t block = Machine::seg_linear(r.es, r.di());
    switch (r.al()) {
    case 0x00: {
        if (kind == VesaKind::info_fails) {
            r.set_ax(VESA_FAILED);
            return;
        }
        uint8_t info[INFO_BLOCK_BYTES] = {};
        if (kind != VesaKind::no_signature) std::memcpy(info, "VESA", 4);
        put16(info, 4, 0x0102);  // version 1.2
        put16(info, 6, ROM_OEM_STRING);
        put16(info, 8, VIDEO_ROM_SEGMENT);
        put16(info, 14, ROM_MODE_LIST);
        put16(info, 16, VIDEO_ROM_SEGMENT);
        info[18] = uint8_t(VGA_MEMORY_BYTES / 65536);  // memory in 64 KB blocks
        write_info_block(m, block, info);
        r.set_ax(VESA_OK);
        return;
    }
    case 0x01: {
        if (r.cx() != VESA_MODE_640X480X256) {
            r.set_ax(VESA_FAILED);
            return;
        }
        uint8_t info[INFO_BLOCK_BYTES] = {};
        // Bit 0 supported, 1 extra information present, 3 colour, 4 graphics.
        put16(info, MI_ATTRIBUTES, kind == VesaKind::no_mode ? 0x1A : 0x1B);
        // Bit 0 exists, 1 readable, 2 writable.
        info[MI_WINDOW_A_ATTRIBUTES] = kind == VesaKind::window_read_only ? 0x03 : 0x07;
        put16(info, MI_GRANULARITY_KB, m.settings().vesa_granularity_kb);
        put16(info, MI_WINDOW_KB, 64);
        put16(info, MI_WINDOW_A_SEGMENT, 0xA000);
        put16(info, MI_WINDOW_FUNCTION, window_function_.offset);
        put16(info, MI_WINDOW_FUNCTION + 2, window_function_.segment);
        put16(info, MI_BYTES_PER_LINE, 640);
        put16(info, MI_WIDTH, 640);
        put16(info, MI_HEIGHT, 480);
        info[MI_CHAR_WIDTH] = 8;
        info[MI_CHAR_HEIGHT] = 16;
        info[MI_PLANES] = 1;
        info[MI_BITS_PER_PIXEL] = 8;
        info[MI_BANKS] = 1;
        info[MI_MEMORY_MODEL] = 4;
        info[MI_IMAGE_PAGES] = uint8_t(VGA_MEMORY_BYTES / PICTURE_BYTES_640X480 - 1);
        info[MI_RESERVED] = 1;
        write_info_block(m, block, info);
        r.set_ax(VESA_OK);
        return;
    }
    case 0x02:
        r.set_ax(vesa_set_mode(r.bx()) ? VESA_OK : VESA_FAILED);
        return;
    case 0x03:
        r.set_bx(vesa_mode_ != 0 ? vesa_mode_ : bios_mode_);
        r.set_ax(VESA_OK);
        return;
    case 0x05:
        vesa_window_call(r);
        return;
    default:
        r.set_ax(VESA_FAILED);
        return;
    }
}

}  // namespace sg::pc
