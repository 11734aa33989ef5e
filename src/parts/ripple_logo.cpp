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
#include "program/memory_map.h"
#include "music/music.h"
#include "show/demo.h"
#include "show/timeline.h"
#include "pc/machine.h"
#include "video/vga_services.h"

namespace sg {

namespace {

constexpr uint16_t SOURCE = WORK_BUFFER_0;  // Entry::ripple_picture: the logo's rows 0..104, the word's 105..199
constexpr uint16_t OUTPUT = WORK_BUFFER_1;  // the computed band, 320 bytes a row
constexpr uint32_t LOGO_BYTES = 320 * 105;
constexpr uint32_t WORD_BYTES = 320 * 95;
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
    r.band = RIPPLE_LOGO_BAND;
    r.second_phase = false;
}

int ripple_palette_factor(uint32_t t) {
    if (t <= RIPPLE_FADE_IN_LAST_TICK) return int(4 * t);  // fade in to 240/256
    if (t >= RIPPLE_LOGO_FADE_FIRST_TICK && t <= RIPPLE_LOGO_FADE_LAST_TICK)
        return int(8 * (32 - (t - RIPPLE_LOGO_FADE_FIRST_TICK)));  // full, fading to black
    if (t >= RIPPLE_WORD_ON_FIRST_TICK && t <= RIPPLE_WORD_ON_LAST_TICK) return 255;  // the second word
    if (t >= RIPPLE_WORD_FADE_FIRST_TICK && t <= RIPPLE_LAST_TICK)
        return int(8 * (32 - (t - RIPPLE_WORD_FADE_FIRST_TICK)));  // full, fading to black
    return -1;
}

void ripple_frame(pc::Machine& m, RippleLogo& r, uint16_t rows) {
    std::rotate(r.ripple_dx.begin(), r.ripple_dx.begin() + RIPPLE_DX_STEP, r.ripple_dx.end());
    std::rotate(r.ripple_dy.begin(), r.ripple_dy.begin() + RIPPLE_DY_STEP, r.ripple_dy.end());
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

void ripple_part_frame(Demo& demo, RippleLogo& r, uint32_t t) {
    pc::Machine& m = demo.m;
    const int factor = ripple_palette_factor(t);
    if (factor >= 0) {
        set_palette_blend(m, demo.video, BLACK_PALETTE, RIPPLE_PALETTE, uint16_t(factor));
        part_event(demo, "palette", factor);
    }

    if (t >= RIPPLE_SECOND_WORD_TICK && !r.second_phase) {
        auto src = m.buffer(SOURCE);
        std::memmove(src.data(), src.data() + LOGO_BYTES, WORD_BYTES);
        m.charge_bus(pc::BusWork::ram_move, pc::Access::dword32, pc::accesses_of(WORD_BYTES, pc::Access::dword32));
        clear_vga_planes(m);
        r.band = RIPPLE_WORD_BAND;
        r.second_phase = true;
        part_event(demo, "second_word", int32_t(t));
    }
    ripple_frame(m, r, r.band.rows);

    // The band straight onto the shown page, one plane at a time: plane byte
    // D + j takes output byte Q + 4j + p. The band ends inside the plane
    // (13,440 + 5,200 and 11,280 + 8,800 are both below 65,536).
    const auto out = m.buffer(OUTPUT);
    std::array<uint8_t, 8'800> plane_row{};
    const RippleBand& b = r.band;
    const uint32_t n = std::min<uint32_t>(b.plane_bytes, uint32_t(plane_row.size()));
    for (uint8_t p = 0; p < 4; ++p) {
        set_map_mask(m, uint8_t(1u << p));
        for (uint32_t j = 0; j < n; ++j) plane_row[j] = out[(b.source_offset + 4 * j + p) & 0xFFFF];
        store_plane_bytes(m, b.screen_offset, std::span<const uint8_t>(plane_row.data(), n));
    }
    frame_drawn(demo, {{"t", int32_t(t)},
                       {"rows", b.rows},
                       {"plane_bytes", b.plane_bytes},
                       {"screen_offset", b.screen_offset},
                       {"source_offset", b.source_offset},
                       {"dx0", r.ripple_dx[0]},
                       {"dy0", r.ripple_dy[0]}});
}

void run_ripple_part(Demo& demo) {
    pc::Machine& m = demo.m;
    RippleLogo r;
    init_ripple_tables(r);
    set_unchained_mode(m);
    load_entry(m, demo.archive, Entry::ripple_picture, paragraph_segment(SOURCE), 0);
    music_set_ticks(m, demo.music, 0);

    uint32_t t = 0;
    do {
        t = music_get_ticks(m, demo.music);
        ripple_part_frame(demo, r, t);
        music_wait_ticks(m, demo.music, [t](uint32_t now) { return now - t >= RIPPLE_TICKS_PER_FRAME; });
    } while (t <= RIPPLE_LAST_TICK);
    clear_vga_planes(m);
}

}  // namespace sg
