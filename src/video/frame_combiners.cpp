#include "video/frame_combiners.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace sg {

namespace {

constexpr uint32_t BUFFER_BYTES = 65536;
constexpr uint32_t ROW_BYTES = FRAME_WIDTH;
constexpr uint32_t STRIPES = 10;
constexpr uint32_t STRIPE_WIDTH = 32;
// Pixels mixed into a local run before one block write to video memory.
constexpr uint32_t VIDEO_CHUNK_BYTES = 4096;

// Bytes to the end of a 64 KB buffer from an offset.
constexpr uint32_t to_end(uint16_t offset) { return BUFFER_BYTES - offset; }

// A stripe width from a start value and the step, both mod 256.
constexpr uint32_t stripe_width(uint8_t w) {
    if (w > 128) return 0;
    return std::min<uint32_t>(w, STRIPE_WIDTH);
}

// Paints runs [x, x + length) of every row of a 320x200 frame with one
// colour; adjacent runs are merged so that each row is as few block writes
// as possible. The frame's other pixels are not read or written.
void fill_runs(pc::Machine& m, uint32_t destination, uint8_t colour, const uint32_t (&start)[STRIPES],
               const uint32_t (&length)[STRIPES]) {
    uint32_t run_x[STRIPES];
    uint32_t run_n[STRIPES];
    uint32_t runs = 0;
    for (uint32_t i = 0; i < STRIPES; ++i) {
        if (length[i] == 0) continue;
        if (runs > 0 && run_x[runs - 1] + run_n[runs - 1] == start[i]) {
            run_n[runs - 1] += length[i];
        } else {
            run_x[runs] = start[i];
            run_n[runs] = length[i];
            ++runs;
        }
    }
    if (runs == 0) return;
    const std::span<uint8_t> frame = m.ram(destination, FRAME_BYTES);
    if (!frame.empty()) {
        for (uint32_t y = 0; y < FRAME_HEIGHT; ++y) {
            uint8_t* row = frame.data() + ROW_BYTES * y;
            for (uint32_t r = 0; r < runs; ++r) {
                std::memset(row + run_x[r], colour, run_n[r]);
                m.charge_bus(pc::BusWork::ram_store, pc::Access::dword32, pc::accesses_of(run_n[r], pc::Access::dword32));
            }
        }
    } else {
        std::array<uint8_t, ROW_BYTES> paint;
        paint.fill(colour);
        for (uint32_t y = 0; y < FRAME_HEIGHT; ++y)
            for (uint32_t r = 0; r < runs; ++r)
                m.write_block(destination + ROW_BYTES * y + run_x[r], std::span(paint).first(run_n[r]));
    }
}

// Pixels mixed a piece at a time: the table indices of a piece first (a loop
// the compiler turns into vector interleaves), then one lookup a pixel.
constexpr uint32_t BLEND_PIECE_PIXELS = 256;

void blend_indices(const uint8_t* __restrict first, const uint8_t* __restrict second, uint16_t* __restrict index,
                   uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) index[i] = uint16_t(second[i] << 8 | first[i]);
}
void blend_lookups(const uint16_t* __restrict index, const uint8_t* __restrict table, uint8_t* __restrict to,
                   uint32_t n) {
#pragma GCC unroll 8
    for (uint32_t i = 0; i < n; ++i) to[i] = table[index[i]];
}

// Whether n bytes written at `to` leave the from_n bytes at `from` alone
// (addresses compared as integers: the two may lie in different objects).
bool apart(const uint8_t* from, uint32_t from_n, const uint8_t* to, uint32_t n) {
    const auto f = reinterpret_cast<uintptr_t>(from), t = reinterpret_cast<uintptr_t>(to);
    return f + from_n <= t || t + n <= f;
}

// to[i] := table[second[i] * 256 + first[i]] for i = 0 .. n - 1, in increasing
// i, reading what earlier pixels wrote where `to` overlaps a source or the
// table. A run that writes over a source exactly reads the same either way.
void blend_run(const uint8_t* first, const uint8_t* second, uint8_t* to, uint32_t n, const uint8_t* table) {
    const bool pieces = (first == to || apart(first, n, to, n)) && (second == to || apart(second, n, to, n)) &&
                        apart(table, MIX_TABLE_BYTES, to, n);
    if (!pieces) {
        for (uint32_t i = 0; i < n; ++i) to[i] = table[uint32_t(second[i]) << 8 | first[i]];
        return;
    }
    uint16_t index[BLEND_PIECE_PIXELS];
    for (uint32_t at = 0; at < n; at += BLEND_PIECE_PIXELS) {
        const uint32_t piece = std::min(n - at, BLEND_PIECE_PIXELS);
        blend_indices(first + at, second + at, index, piece);
        blend_lookups(index, table, to + at, piece);
    }
}

}  // namespace

void blend_rows_by_table(pc::Machine& m, BufferPos first, BufferPos second, BufferPos destination,
                         uint32_t table_linear, uint16_t rows) {
    const uint32_t count = ROW_BYTES * rows;
    const std::span<uint8_t> a = m.ram(first.base, BUFFER_BYTES);
    const std::span<uint8_t> b = m.ram(second.base, BUFFER_BYTES);
    const std::span<uint8_t> d = m.ram(destination.base, BUFFER_BYTES);
    const std::span<uint8_t> t = m.ram(table_linear, MIX_TABLE_BYTES);
    uint16_t oa = first.offset, ob = second.offset, od = destination.offset;
    if (!a.empty() && !b.empty() && !t.empty()) {
        const uint8_t* table = t.data();
        std::array<uint8_t, VIDEO_CHUNK_BYTES> chunk;
        for (uint32_t k = 0; k < count;) {
            // A run in which no offset wraps.
            uint32_t run = std::min({count - k, to_end(oa), to_end(ob), to_end(od)});
            if (d.empty()) run = std::min(run, VIDEO_CHUNK_BYTES);
            const uint8_t* pa = a.data() + oa;
            const uint8_t* pb = b.data() + ob;
            // In RAM the destination is written in place, pixel by pixel in
            // increasing order, so a destination that overlaps a source reads
            // what the earlier pixels wrote, as a byte loop on the PC does.
            uint8_t* pd = d.empty() ? chunk.data() : d.data() + od;
            blend_run(pa, pb, pd, run, table);
            // One byte store a pixel.
            if (d.empty())
                m.write_block(destination.base + od, std::span<const uint8_t>(chunk.data(), run), pc::Access::byte8);
            k += run;
            oa = uint16_t(oa + run);
            ob = uint16_t(ob + run);
            od = uint16_t(od + run);
        }
    } else {
        // A source or the table outside RAM: byte by byte through the bus.
        for (uint32_t k = 0; k < count; ++k) {
            const uint8_t l = m.read8(first.base + uint16_t(oa + k));
            const uint8_t h = m.read8(second.base + uint16_t(ob + k));
            m.write8(destination.base + uint16_t(od + k), m.read8(table_linear + (uint32_t(h) << 8 | l)));
        }
    }
    m.cpu_spend(uint64_t(m.costs().blend_pixel_cycles) * count);
}

void lay_non_zero_over(pc::Machine& m, uint32_t source_linear, BufferPos destination, uint32_t bytes) {
    if (bytes == 0) return;
    const std::span<uint8_t> from = m.ram(source_linear, bytes);
    const std::span<uint8_t> to = m.ram(destination.base, BUFFER_BYTES);
    const uint16_t at = destination.offset;
    uint32_t i = 0;
    if (!from.empty() && !to.empty()) {
        // Eight pixels a word where the run neither wraps nor overlaps the
        // source.
        const uint8_t* out = to.data() + at;
        if (at + bytes <= BUFFER_BYTES && (from.data() + bytes <= out || out + bytes <= from.data())) {
            constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full, HIGH = 0x8080808080808080ull;
            for (; i + 8 <= bytes; i += 8) {
                uint64_t pixels, under;
                std::memcpy(&pixels, from.data() + i, 8);
                std::memcpy(&under, to.data() + at + i, 8);
                // Bit 7 of each byte: that byte of `pixels` is not zero (no
                // carry crosses a byte: 0x7F + 0x7F < 0x100).
                const uint64_t set = (((pixels & LOW7) + LOW7) | pixels) & HIGH;
                const uint64_t mask = (set >> 7) * 0xFF;
                const uint64_t merged = (pixels & mask) | (under & ~mask);
                std::memcpy(to.data() + at + i, &merged, 8);
            }
        }
        for (; i < bytes; ++i)
            if (from[i] != 0) to[uint16_t(at + i)] = from[i];
    } else {
        // A run the machine cannot hand out whole (the video window, a
        // closed A20 gate's fold): byte by byte.
        for (; i < bytes; ++i)
            if (const uint8_t v = m.read8(source_linear + i); v != 0)
                m.write8(destination.base + uint16_t(at + i), v);
    }
    m.cpu_spend(m.costs().lay_over_run_cycles + uint64_t(bytes) * m.costs().lay_over_pixel_cycles);
}

void scale_blit_centred(pc::Machine& m, uint32_t source_linear, uint32_t destination_linear,
                        uint16_t width, uint16_t height) {
    const uint32_t w = std::min<uint32_t>(width, FRAME_WIDTH);
    const uint32_t h = std::min<uint32_t>(height, FRAME_HEIGHT);
    const uint32_t x0 = (FRAME_WIDTH - w) / 2;
    const uint32_t y0 = (FRAME_HEIGHT - h) / 2;
    // Source steps per destination pixel and row, 16.16.
    const uint32_t sx_16_16 = (w << 16) / FRAME_WIDTH;
    const uint32_t sy_16_16 = (h << 16) / FRAME_HEIGHT;
    std::array<uint16_t, FRAME_WIDTH> column;
    uint32_t x_16_16 = x0 << 16;
    for (uint32_t k = 0; k < FRAME_WIDTH; ++k) {
        column[k] = uint16_t(x_16_16 >> 16);
        x_16_16 += sx_16_16;
    }
    const std::span<uint8_t> src = m.ram(source_linear, FRAME_BYTES);
    const std::span<uint8_t> dst = m.ram(destination_linear, FRAME_BYTES);
    std::array<uint8_t, ROW_BYTES> row;
    uint32_t y_16_16 = y0 << 16;
    for (uint32_t j = 0; j < FRAME_HEIGHT; ++j) {
        const uint32_t y = y_16_16 >> 16;
        y_16_16 += sy_16_16;
        if (!src.empty()) {
            const uint8_t* in = src.data() + ROW_BYTES * y;
            // Two pixels read, then both written, as one word store does on
            // the PC: in place the same row reads what it has not yet
            // overwritten.
            uint8_t* out = dst.empty() ? row.data() : dst.data() + ROW_BYTES * j;
            for (uint32_t k = 0; k < FRAME_WIDTH; k += 2) {
                const uint8_t p0 = in[column[k]];
                const uint8_t p1 = in[column[k + 1]];
                out[k] = p0;
                out[k + 1] = p1;
            }
            if (dst.empty()) m.write_block(destination_linear + ROW_BYTES * j, row, pc::Access::word16);
        } else {
            for (uint32_t k = 0; k < FRAME_WIDTH; k += 2) {
                const uint8_t p0 = m.read8(source_linear + ROW_BYTES * y + column[k]);
                const uint8_t p1 = m.read8(source_linear + ROW_BYTES * y + column[k + 1]);
                m.write8(destination_linear + ROW_BYTES * j + k, p0);
                m.write8(destination_linear + ROW_BYTES * j + k + 1, p1);
            }
        }
    }
    m.cpu_spend(uint64_t(m.costs().scale_pixel_cycles) * FRAME_BYTES);
}

void stripe_wipe_in(pc::Machine& m, uint8_t colour, uint8_t step, uint32_t destination_linear) {
    uint32_t start[STRIPES];
    uint32_t length[STRIPES];
    for (uint32_t i = 0; i < STRIPES; ++i) {
        length[i] = stripe_width(uint8_t(uint8_t(STRIPE_START_IN[i]) + step));
        start[i] = STRIPE_WIDTH * i;
    }
    fill_runs(m, destination_linear, colour, start, length);
}

void stripe_wipe_out(pc::Machine& m, uint8_t colour, uint8_t step, uint32_t destination_linear) {
    uint32_t start[STRIPES];
    uint32_t length[STRIPES];
    for (uint32_t i = 0; i < STRIPES; ++i) {
        length[i] = stripe_width(uint8_t(STRIPE_START_OUT[i] - step));
        start[i] = STRIPE_WIDTH * i + STRIPE_WIDTH - length[i];
    }
    fill_runs(m, destination_linear, colour, start, length);
}

}  // namespace sg
