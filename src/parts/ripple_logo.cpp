// The rippling logo: in the unchained 320x400 mode a band across the middle of
// the screen shows a picture whose pixels are fetched from places displaced by
// two travelling sine waves, one by column and one by row. The wordmark fades
// in, holds and fades out; then a narrower band shows the second word.
#include "parts/ripple_logo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "archive/archive.h"
#include "driver/demo.h"
#include "driver/timeline.h"
#include "driver/work_buffers.h"
#include "music/music.h"
#include "pc/machine.h"
#include "video/vga_services.h"

namespace sg {

namespace {

constexpr uint16_t SOURCE = WORK_BUFFER_0;  // entry 4: the logo's rows 0..104, the word's 105..199
constexpr uint16_t OUTPUT = WORK_BUFFER_1;  // the computed band, 320 bytes a row
constexpr uint32_t LOGO_BYTES = 320 * 105;
constexpr uint32_t WORD_BYTES = 320 * 95;
constexpr Palette BLACK_PALETTE{};

}  // namespace

void init_ripple_tables(RippleLogo& r) {
    // round() with halves rounded up, as floor(v + 0.5); no entry lands on a half.
    constexpr double TWO_PI = 6.283185307179586476925286766559;
    for (int x = 0; x < 320; ++x)
        r.ripple_dx[std::size_t(x)] =
            uint8_t(std::floor(13.0 + 13.0 * std::sin(TWO_PI * (x + 134) / 160.0) + 0.5));
    for (int y = 0; y < 200; ++y)
        r.ripple_dy[std::size_t(y)] =
            uint16_t(320 * int(std::floor(10.0 + 10.0 * std::sin(TWO_PI * (y + 67) / 100.0) + 0.5)));
    r.rows = 113;
    r.plane_bytes = 8'800;
    r.screen_offset = 11'280;
    r.source_offset = 3'200;
    r.second_phase = false;
}

int ripple_palette_factor(uint32_t t) {
    if (t <= 60) return int(4 * t);                                  // fade in to 240/256
    if (t >= 328 && t <= 360) return int(8 * (32 - (t - 328)));      // full, fading to black
    if (t >= 379 && t <= 400) return 255;                            // the second word
    if (t >= 600 && t <= 632) return int(8 * (32 - (t - 600)));      // full, fading to black
    return -1;
}

void ripple_frame(pc::Machine& m, RippleLogo& r, uint16_t rows) {
    std::rotate(r.ripple_dx.begin(), r.ripple_dx.begin() + 4, r.ripple_dx.end());
    std::rotate(r.ripple_dy.begin(), r.ripple_dy.begin() + 2, r.ripple_dy.end());
    const auto src = m.buffer(SOURCE);
    auto out = m.buffer(OUTPUT);
    rows = std::min<uint16_t>(rows, 200);
    for (uint32_t y = 0; y < rows; ++y) {
        // Output (x, y) shows the source pixel dx columns right and dy/320
        // rows below; the largest index, 320 * 112 + 319 + 26 + 6,400 =
        // 42,585, stays inside the buffer.
        const uint32_t row = 320 * y + r.ripple_dy[y];
        uint8_t* o = out.data() + 320 * y;
        for (uint32_t x = 0; x < 320; ++x) o[x] = src[(row + x + r.ripple_dx[x]) & 0xFFFF];
        m.cpu_spend(m.costs().effect_row_cycles + 320 * m.costs().effect_pixel_cycles);
    }
}

void ripple_part_frame(Demo& demo, uint32_t t) {
    pc::Machine& m = demo.m;
    RippleLogo& r = demo.ripple;
    const int factor = ripple_palette_factor(t);
    if (factor >= 0) set_palette_blend(m, demo.video, BLACK_PALETTE, RIPPLE_PALETTE, uint16_t(factor));

    if (t >= 370 && !r.second_phase) {
        auto src = m.buffer(SOURCE);
        std::memmove(src.data(), src.data() + LOGO_BYTES, WORD_BYTES);
        m.cpu_spend(WORD_BYTES * m.costs().fill_byte_cycles);
        clear_vga_planes(m);
        r.rows = 76;
        r.plane_bytes = 5'200;
        r.screen_offset = 13'440;
        r.source_offset = 3'200;
        r.second_phase = true;
    }
    ripple_frame(m, r, r.rows);

    // The band straight onto the shown page, one plane at a time: plane byte
    // D + j takes output byte Q + 4j + p. The band ends inside the plane
    // (13,440 + 5,200 and 11,280 + 8,800 are both below 65,536).
    const auto out = m.buffer(OUTPUT);
    std::array<uint8_t, 8'800> plane_row{};
    const uint32_t n = std::min<uint32_t>(r.plane_bytes, uint32_t(plane_row.size()));
    for (uint8_t p = 0; p < 4; ++p) {
        m.out8(0x3C4, 0x02);
        m.out8(0x3C5, uint8_t(1u << p));
        for (uint32_t j = 0; j < n; ++j) plane_row[j] = out[(r.source_offset + 4 * j + p) & 0xFFFF];
        m.write_block(pc::VIDEO_FIRST + r.screen_offset, std::span<const uint8_t>(plane_row.data(), n));
    }
    count_frame(demo);
}

void run_ripple_part(Demo& demo) {
    pc::Machine& m = demo.m;
    init_ripple_tables(demo.ripple);
    set_unchained_mode(m);
    load_entry(m, demo.archive, 4, paragraph_segment(SOURCE), 0);
    music_set_ticks(m, demo.music, 0);

    uint32_t t = 0;
    do {
        t = music_get_ticks(m, demo.music);
        ripple_part_frame(demo, t);
        while (music_get_ticks(m, demo.music) - t < 2) {
        }
    } while (t <= 632);
    clear_vga_planes(m);
}

}  // namespace sg
