#include "video/vga_services.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pc/vga.h"
#include "pc/vga_registers.h"

namespace sg {

namespace {

using namespace pc::vga_reg;
namespace vga_port = pc::vga_port;

constexpr uint32_t PLANE_ROW_BYTES = 79;  // 316 source pixels per row, four to a plane byte

void sequencer_write(pc::Machine& m, uint8_t index, uint8_t value) {
    m.out8(vga_port::SEQUENCER_INDEX, index);
    m.out8(vga_port::SEQUENCER_DATA, value);
}

void crtc_write(pc::Machine& m, uint8_t index, uint8_t value) {
    m.out8(vga_port::CRTC_INDEX, index);
    m.out8(vga_port::CRTC_DATA, value);
}

void set_bios_mode(pc::Machine& m, uint8_t mode) {
    pc::Regs r;
    r.set_ax(mode);  // AH = 00h: set mode
    m.int86(0x10, r);
}

// out[j] = in[4 j + plane] for j < n: one plane's bytes of linear pixels.
void gather_plane(const uint8_t* in, uint32_t plane, uint8_t* out, uint32_t n) {
    uint32_t j = 0;
#if defined(__SSE2__)
    // Sixteen at a time: the plane's byte moved to the bottom of each
    // 32-bit group and masked, then packed twice (values below 256, so the
    // saturating packs keep them).
    const __m128i low_byte = _mm_set1_epi32(0xFF);
    const __m128i shift = _mm_cvtsi32_si128(int(8 * plane));
    for (; j + 16 <= n; j += 16) {
        __m128i w[4];
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * j + 16 * k));
            w[k] = _mm_and_si128(_mm_srl_epi32(v, shift), low_byte);
        }
        const __m128i words = _mm_packus_epi16(_mm_packs_epi32(w[0], w[1]), _mm_packs_epi32(w[2], w[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), words);
    }
#endif
    for (; j < n; ++j) out[j] = in[4 * j + plane];
}

// Reads Input Status 1 until its retrace bit is `set`: the same reads at the
// same virtual times as the loop written out, with those that cannot see the
// bit change (before its next edge and the next event) taken in one go.
void wait_retrace_bit(pc::Machine& m, bool set) {
    for (;;) {
        const uint64_t t = m.now();
        if (((m.in8(vga_port::INPUT_STATUS_1) & pc::VGA_STATUS_VERTICAL_RETRACE) != 0) == set) return;
        const uint64_t edge = m.vga().vertical_retrace_edge_after(t);
        m.charge_port_accesses(vga_port::INPUT_STATUS_1,
                               m.port_accesses_before(vga_port::INPUT_STATUS_1, edge, UINT64_MAX));
    }
}

}  // namespace

void store_plane_bytes(pc::Machine& m, uint32_t offset, std::span<const uint8_t> bytes) {
    offset &= 0xFFFF;
    const size_t first = std::min<size_t>(bytes.size(), 65536 - offset);
    m.write_block(VGA_WINDOW_LINEAR + offset, bytes.first(first), pc::Access::byte8);
    if (first < bytes.size()) m.write_block(VGA_WINDOW_LINEAR, bytes.subspan(first), pc::Access::byte8);
    m.cpu_spend(uint64_t(m.costs().plane_copy_byte_cycles) * bytes.size());
}

uint8_t random_byte_from_clock(pc::Machine& m) {
    pc::Regs r;
    r.set_ah(0x2C);  // DOS: get time; DH = seconds, DL = hundredths
    m.int86(0x21, r);
    return uint8_t((r.dl() % 16) * 16 + r.dh() / 16);
}

void clear_vga_planes(pc::Machine& m) {
    static constexpr std::array<uint8_t, 65536> zeros{};
    sequencer_write(m, SEQ_MAP_MASK, 0x0F);
    m.write_block(VGA_WINDOW_LINEAR, zeros);
}

void set_unchained_mode(pc::Machine& m) {
    set_bios_mode(m, 0x13);
    // One scan line per character row (400 distinct lines); this also
    // clears bit 9 of the line compare.
    crtc_write(m, CRTC_MAXIMUM_SCAN_LINE, 0x00);
    sequencer_write(m, SEQ_MEMORY_MODE, 0x06);  // chain-4 and odd/even off, extended memory
    crtc_write(m, CRTC_MODE_CONTROL, 0xE3);       // byte addressing
    crtc_write(m, CRTC_UNDERLINE_LOCATION, 0x00); // doubleword addressing off
    clear_vga_planes(m);
}

void set_display_start(pc::Machine& m, uint16_t line_x16) {
    // 80 bytes a line; the 8-bit registers keep the address mod 65,536.
    const uint16_t address = uint16_t((line_x16 / 16) * 80);
    crtc_write(m, CRTC_START_ADDRESS_LOW, uint8_t(address));
    crtc_write(m, CRTC_START_ADDRESS_HIGH, uint8_t(address >> 8));
}

void set_palette(pc::Machine& m, const Palette& palette) {
    m.out8(vga_port::DAC_WRITE_INDEX, 0);
    m.outsb(vga_port::DAC_DATA, palette);
}

void set_palette_black(pc::Machine& m) { set_palette(m, Palette{}); }

void set_palette_blend(pc::Machine& m, VideoServices& vs, const Palette& a, const Palette& b,
                       uint16_t t) {
    for (size_t i = 0; i < a.size(); ++i) {
        const int8_t d = int8_t(uint8_t(b[i] - a[i]));
        const uint16_t p = uint16_t(int32_t(d) * int32_t(t));
        vs.blend_scratch[i] = uint8_t(a[i] + (p >> 8));
    }
    m.cpu_spend(uint64_t(m.costs().palette_component_cycles) * a.size());
    set_palette(m, vs.blend_scratch);
}

void set_mode_13h(pc::Machine& m) { set_bios_mode(m, 0x13); }

void set_mode_13h_sync480(pc::Machine& m) {
    set_mode_13h(m);
    m.out8(vga_port::MISC_OUTPUT_WRITE, uint8_t(m.in8(vga_port::MISC_OUTPUT_READ) | pc::VGA_MISC_SYNC_POLARITY));
}

void set_mode_12h(pc::Machine& m) { set_bios_mode(m, 0x12); }

void set_map_mask(pc::Machine& m, uint8_t planes) { sequencer_write(m, SEQ_MAP_MASK, planes); }

void wait_retrace(pc::Machine& m) {
    wait_retrace_bit(m, true);
    wait_retrace_bit(m, false);
}


void copy_linear_to_planes(pc::Machine& m, uint32_t source_linear, uint16_t dest_offset,
                           uint16_t extra_step, uint16_t rows) {
    const std::span<uint8_t> source = m.ram(source_linear, 320u * rows);
    const uint32_t step = PLANE_ROW_BYTES + extra_step;
    std::array<uint8_t, PLANE_ROW_BYTES> row{};
    for (uint32_t p = 0; p < 4; ++p) {
        sequencer_write(m, SEQ_MAP_MASK, uint8_t(1u << p));
        for (uint32_t r = 0; r < rows; ++r) {
            const uint32_t at = 320 * r + p;
            if (!source.empty()) {
                gather_plane(source.data() + 320 * r, p, row.data(), PLANE_ROW_BYTES);
            } else {
                for (uint32_t j = 0; j < PLANE_ROW_BYTES; ++j) row[j] = m.read8(source_linear + at + 4 * j);
            }
            store_plane_bytes(m, dest_offset + r * step, row);
        }
    }
}

void copy_frame_to_planes(pc::Machine& m, uint32_t frame_linear, uint16_t dest_offset) {
    constexpr uint32_t PLANE_BYTES = FRAME_BYTES / 4;
    const std::span<uint8_t> frame = m.ram(frame_linear, FRAME_BYTES);
    std::array<uint8_t, PLANE_BYTES> plane{};
    for (uint32_t p = 0; p < 4; ++p) {
        sequencer_write(m, SEQ_MAP_MASK, uint8_t(1u << p));
        if (!frame.empty()) {
            gather_plane(frame.data(), p, plane.data(), PLANE_BYTES);
        } else {
            for (uint32_t j = 0; j < PLANE_BYTES; ++j) plane[j] = m.read8(frame_linear + 4 * j + p);
        }
        store_plane_bytes(m, dest_offset, plane);
    }
}

}  // namespace sg
