// CPU access to video memory: the memory map select of the graphics
// controller, the sequencer's chain-4 and odd/even addressing, the map mask,
// the graphics controller's write modes and read modes with the latches, and
// the VESA window onto the linear frame buffer.
#include "pc/vga.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pc/machine.h"
#include "pc/plane_stores.h"

namespace sg::pc {

static_assert(std::endian::native == std::endian::little,
              "the interleaved planes are read as little-endian 32-bit latches");

using namespace vga_reg;

namespace {

// Four plane bits spread to the four byte lanes of a latch word.
constexpr uint32_t lanes(uint8_t planes) {
    return ((planes & 1) ? 0x000000FFu : 0) | ((planes & 2) ? 0x0000FF00u : 0) |
           ((planes & 4) ? 0x00FF0000u : 0) | ((planes & 8) ? 0xFF000000u : 0);
}

constexpr uint8_t rotate_right(uint8_t v, int n) {
    n &= 7;
    return uint8_t((v >> n) | (v << ((8 - n) & 7)));
}

}  // namespace

bool Vga::window_offset(uint32_t linear, uint32_t& offset) const {
    switch ((gc_[GC_MISCELLANEOUS] >> 2) & 3) {
    case 0:  // A0000h..BFFFFh
        offset = linear - VIDEO_FIRST;
        return true;
    case 1:  // A0000h..AFFFFh
        offset = linear - 0xA0000;
        return linear <= 0xAFFFF;
    case 2:  // B0000h..B7FFFh
        offset = linear - 0xB0000;
        return linear >= 0xB0000 && linear <= 0xB7FFF;
    default:  // B8000h..BFFFFh
        offset = linear - 0xB8000;
        return linear >= 0xB8000;
    }
}

void Vga::update_write_path() {
    passthrough_ = (gc_[GC_MODE] & 3) == 0 && (gc_[GC_ENABLE_SET_RESET] & 0x0F) == 0 &&
                   (gc_[GC_DATA_ROTATE] & 0x1F) == 0 && gc_[GC_BIT_MASK] == 0xFF;
}

// One CPU byte through the graphics controller into the planes that
// plane_enable (the addressing) and the map mask both allow.
void Vga::write_planes(uint32_t planar, uint8_t value, uint8_t plane_enable) {
    const uint32_t planes = lanes(plane_enable & seq_[SEQ_MAP_MASK]);
    if (planes == 0) return;
    uint8_t* at = &vram_[4u * (planar & 0xFFFF)];
    const uint32_t latch = latch_;
    const uint8_t rotate = gc_[GC_DATA_ROTATE];
    uint32_t data;
    uint32_t mask = gc_[GC_BIT_MASK] * 0x01010101u;
    switch (gc_[GC_MODE] & 3) {
    case 0: {
        const uint32_t enable = lanes(gc_[GC_ENABLE_SET_RESET]);
        data = (rotate_right(value, rotate) * 0x01010101u & ~enable) |
               (lanes(gc_[GC_SET_RESET]) & enable);
        break;
    }
    case 1:  // the latches as they are
        store_latch_word(at, (load_latch_word(at) & ~planes) | (latch & planes));
        return;
    case 2:  // bits 3..0 of the CPU byte as a colour
        data = lanes(value);
        break;
    default:  // set/reset as the colour, the rotated CPU byte ANDed into the bit mask
        data = lanes(gc_[GC_SET_RESET]);
        mask &= rotate_right(value, rotate) * 0x01010101u;
        break;
    }
    switch ((rotate >> 3) & 3) {
    case 1: data &= latch; break;
    case 2: data |= latch; break;
    case 3: data ^= latch; break;
    default: break;
    }
    data = (data & mask) | (latch & ~mask);
    store_latch_word(at, (load_latch_word(at) & ~planes) | (data & planes));
}

uint8_t Vga::read_planes(uint32_t planar, int plane) {
    latch_ = load_latch_word(&vram_[4u * (planar & 0xFFFF)]);
    if ((gc_[GC_MODE] & 0x08) == 0) return uint8_t(latch_ >> (8 * plane));
    // Read mode 1: a bit is 1 where every plane that matters holds the
    // colour compare value.
    const uint32_t care = lanes(gc_[GC_COLOR_DONT_CARE]);
    const uint32_t diff = (latch_ ^ lanes(gc_[GC_COLOR_COMPARE])) & care;
    return uint8_t(~(diff | diff >> 8 | diff >> 16 | diff >> 24));
}

uint8_t Vga::mem_read(uint32_t linear) {
    if (vesa_mode_ != 0 && linear <= 0xAFFFF) {
        const uint32_t at = window_base_ + (linear - 0xA0000);
        return at < VGA_MEMORY_BYTES ? vram_[at] : 0xFF;
    }
    uint32_t off;
    if (!window_offset(linear, off)) return 0xFF;
    if (seq_[SEQ_MEMORY_MODE] & 0x08) return read_planes(off & ~3u, int(off & 3));
    if (gc_[GC_MODE] & 0x10) return read_planes(off & ~1u, int((gc_[GC_READ_MAP_SELECT] & 2) | (off & 1)));
    return read_planes(off, gc_[GC_READ_MAP_SELECT] & 3);
}

void Vga::mem_write(uint32_t linear, uint8_t value) {
    if (vesa_mode_ != 0 && linear <= 0xAFFFF) {
        const uint32_t at = window_base_ + (linear - 0xA0000);
        if (at < VGA_MEMORY_BYTES) vram_[at] = value;
        return;
    }
    uint32_t off;
    if (!window_offset(linear, off)) return;
    if (seq_[SEQ_MEMORY_MODE] & 0x08) {
        write_planes(off & ~3u, value, uint8_t(1u << (off & 3)));
    } else if ((seq_[SEQ_MEMORY_MODE] & 0x04) == 0) {
        // Odd/even: even addresses reach planes 0 and 2, odd ones 1 and 3.
        write_planes(off & ~1u, value, (off & 1) ? 0x0A : 0x05);
    } else {
        write_planes(off, value, 0x0F);
    }
}

void Vga::write_block(uint32_t linear, const uint8_t* bytes, uint32_t count) {
    if (count == 0) return;
    const uint32_t last = linear + count - 1;
    if (vesa_mode_ != 0 && last <= 0xAFFFF) {
        const uint32_t at = window_base_ + (linear - 0xA0000);
        if (at < VGA_MEMORY_BYTES) std::memcpy(&vram_[at], bytes, std::min(count, VGA_MEMORY_BYTES - at));
        return;
    }
    uint32_t off, last_off;
    const bool inside = vesa_mode_ == 0 && window_offset(linear, off) && window_offset(last, last_off);
    const uint8_t memory_mode = seq_[SEQ_MEMORY_MODE];
    if (inside && passthrough_) {
        const uint8_t map = seq_[SEQ_MAP_MASK] & 0x0F;
        uint8_t* planes = vram_.data();
        if ((memory_mode & 0x08) && map == 0x0F) {
            // Chain-4: CPU byte A is plane A & 3 at planar offset A & ~3, so
            // an aligned group of four CPU bytes is one planar offset's four
            // planes.
            uint32_t i = 0;
            for (; i < count && ((off + i) & 3) != 0; ++i) {
                const uint32_t a = off + i;
                planes[((a & 0xFFFC) << 2) | (a & 3)] = bytes[i];
            }
            // Whole groups in straight runs up to the 64 KB wrap.
            while (i + 4 <= count) {
                const uint32_t a = (off + i) & 0xFFFC;
                const uint32_t groups = std::min((count - i) / 4, (0x10000 - a) / 4);
                store_chain4_groups(planes + (a << 2), bytes + i, groups, plane_store_path_);
                i += 4 * groups;
            }
            for (; i < count; ++i) {
                const uint32_t a = off + i;
                planes[((a & 0xFFFC) << 2) | (a & 3)] = bytes[i];
            }
            return;
        }
        if ((memory_mode & 0x0C) == 0x04) {  // planar: every plane the map mask selects
            // Each CPU byte goes to the selected byte lanes of one latch word;
            // the planar offset wraps at 64 KB, so in at most two straight runs.
            const uint32_t put = lanes(map);
            for (uint32_t i = 0; i < count;) {
                const uint32_t at = (off + i) & 0xFFFF;
                const uint32_t n = std::min(count - i, 0x10000 - at);
                store_into_lanes(planes + 4 * at, bytes + i, n, put, plane_store_path_);
                i += n;
            }
            return;
        }
    }
    for (uint32_t i = 0; i < count; ++i) mem_write(linear + i, bytes[i]);
}

void Vga::read_block(uint32_t linear, uint8_t* bytes, uint32_t count) {
    if (count == 0) return;
    if (vesa_mode_ != 0 && linear + count - 1 <= 0xAFFFF) {
        const uint32_t at = window_base_ + (linear - 0xA0000);
        const uint32_t n = at < VGA_MEMORY_BYTES ? std::min(count, VGA_MEMORY_BYTES - at) : 0;
        if (n) std::memcpy(bytes, &vram_[at], n);
        std::memset(bytes + n, 0xFF, count - n);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) bytes[i] = mem_read(linear + i);
}

std::string Vga::text_row(int row) {
    std::string s;
    if (row < 0 || row >= 25) return s;
    for (int c = 0; c < 80; ++c) s.push_back(char(plane_byte(0, uint16_t(2 * (row * 80 + c)))));
    return s;
}

}  // namespace sg::pc
