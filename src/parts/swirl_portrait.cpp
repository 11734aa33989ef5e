// The swirling portrait: the portrait faded in and out at 640x480, then
// rebuilt every frame in mode 13h from its 94 rings of pixels, each ring
// turned along itself by a swinging amount whose phase steps from ring to
// ring, so that the twist travels outwards like a whirlpool. The swirl is
// mixed half and half with a second layer through the ring palette's mix
// table, straight into video memory.
#include "parts/swirl_portrait.h"

#include <algorithm>

#include "archive/archive.h"
#include "engine3d/sine_table.h"
#include "music/music.h"
#include "pc/machine.h"
#include "program/memory_map.h"
#include "show/demo.h"
#include "show/overlay_sprite.h"
#include "show/part_costs.h"
#include "show/timeline.h"
#include "show/work_buffers.h"
#include "video/frame_combiners.h"
#include "video/vesa_services.h"
#include "video/vga_services.h"

namespace sg {

namespace {

constexpr uint16_t RING_POINTS_BUFFER = WORK_BUFFER_0;
constexpr uint16_t RING_COLOURS_BUFFER = WORK_BUFFER_1;
constexpr uint16_t WORK_FRAME = WORK_BUFFER_2;
constexpr uint16_t MIX_STAGING = WORK_BUFFER_3;
constexpr uint16_t ZOOM_FRAME = WORK_BUFFER_4;
constexpr uint16_t MODE_13H_KEEP_MEMORY = 0x0093;  // INT 10h AX: mode 13h, bit 7 keeps video memory
// The picture phase's fades: the DAC loaded at every pass, the tick read
// afresh each time.
void picture_palette(Demo& demo, uint16_t t) {
    set_palette_blend(demo.m, demo.video, BLACK_PALETTE, SWIRL_PICTURE_PALETTE, t);
    part_event(demo, "picture_palette", t);
}

}  // namespace

void init_swirl_tables(SwirlPortrait& s) {
    // Rounded to the nearest; no entry lands on a half.
    for (int i = 0; i < 256; ++i)
        s.wave_table[size_t(i)] =
            uint8_t(engine3d::round_to_int16(128.0 + 127.0 * engine3d::sine_of_turn_fraction(i, 256)));
    const auto& w = s.wave_table;
    auto at = [&w](int i) { return w[size_t(i & 0xFF)]; };
    // The Lissajous path of the zoom window: four segments of different
    // frequency ratios, entry j of a segment at k = j - first taking
    // width wave[x_step k + x_phase] and height wave[y_step k + y_phase] / 2.
    // The entries before the first segment hold its value at k = -1 (never
    // reached: the zoom starts at index 200).
    struct Segment {
        int first, x_step, x_phase, y_step, y_phase;
    };
    constexpr Segment SEGMENTS[] = {
        {200, 1, 211, 2, 176}, {712, 2, 212, 5, 179}, {1224, 5, 215, 2, 176}, {1545, 2, 25, 7, 55}};
    for (int j = 0; j < ZOOM_PATH_ENTRIES; ++j) {
        const Segment* g = &SEGMENTS[0];
        for (const Segment& c : SEGMENTS)
            if (j >= c.first) g = &c;
        const int k = std::max(j - g->first, -1);
        s.zoom_path[size_t(j)] = {at(g->x_step * k + g->x_phase), uint8_t(at(g->y_step * k + g->y_phase) >> 1)};
    }
    for (int i = 0; i < RING_COUNT; ++i) s.ring_phase[size_t(i)] = uint8_t(RING_COUNT - 1 - i);
}

int16_t wobble_offset(const SwirlPortrait& s, uint8_t a) {
    const int column = s.wave_table[a] >> 4;
    const int row = (s.wave_table[uint8_t(a + 64)] >> 4) - 10;
    return int16_t(column + row * 320);
}

void swirl_layer_offsets(SwirlPortrait& s, uint16_t t) {
    const uint8_t a = uint8_t(t);
    if (t <= SWIRL_REST_LAST_TICK) {
        s.o2 = wobble_offset(s, uint8_t(SWIRL_REST_LAST_TICK));
        s.o1 = s.o2;
        s.orest = s.o2;
    }
    if (t >= SWIRL_REST_LAST_TICK && t <= SWIRL_WOBBLE_LAST_TICK) s.o2 = wobble_offset(s, a);
    if (t >= SWIRL_BOTH_MOVE_FIRST_TICK && t <= SWIRL_BOTH_MOVE_LAST_TICK)
        s.o1 = int16_t(s.orest - wobble_offset(s, a));
    if (t > SWIRL_BOTH_MOVE_LAST_TICK) {
        s.o2 = wobble_offset(s, uint8_t(SWIRL_REST_LAST_TICK));
        s.o1 = s.o2;
    }
}

void copy_ring(pc::Machine& m, const Ring& ring, uint16_t v, uint32_t points_linear, uint32_t colours_linear,
               uint32_t work) {
    const uint32_t n = std::min<uint32_t>(ring.count, RING_LARGEST);
    if (n == 0) return;
    v = uint16_t(v % n);
    const auto points = m.ram(points_linear + 2u * ring.first, 2 * n);
    const auto colours = m.ram(colours_linear + 2u * ring.first, 2 * n);
    const auto frame = m.ram(work, WORK_BUFFER_BYTES);
    if (points.empty() || colours.empty() || frame.empty()) return;
    const uint8_t* point = points.data();
    const uint8_t* colour = colours.data();
    uint8_t* pixels = frame.data();
    // A point is a little-endian word; from one pointer the compiler reads it
    // in one load.
    auto offset = [&](uint32_t i) {
        const uint8_t* word = point + 2 * size_t(i);
        return uint16_t(word[0] | word[1] << 8);
    };
    // Before the wrap: point m takes colour m + v; after it, colour m + v - n.
    for (uint32_t i = 0; i < n - v; ++i) pixels[offset(i)] = colour[2 * (i + v)];
    for (uint32_t i = n - v; i < n; ++i) pixels[offset(i)] = colour[2 * (i + v - n)];
    // Two entries into the unrolled run, one step (load, load, store) a point.
    m.cpu_spend(2 * EFFECT_ROW_CYCLES + uint64_t(n) * RING_POINT_CYCLES);
    m.charge_bus(pc::BusWork::ram_store, pc::Access::byte8, n);
}

void draw_rings(pc::Machine& m, SwirlPortrait& s, uint32_t points_linear, uint32_t colours_linear, uint32_t work) {
    for (int i = 0; i < RING_COUNT; ++i) {
        const Ring& ring = RING_TABLE[size_t(i)];
        const uint8_t p = s.ring_phase[size_t(i)];
        s.ring_phase[size_t(i)] = uint8_t(p + 1);
        // wave_table is at most 255, so v stays below count.
        const uint16_t v = uint16_t((uint32_t(ring.count) * s.wave_table[p]) >> 8);
        copy_ring(m, ring, v, points_linear, colours_linear, work);
    }
}

void mix_swirl_layers(pc::Machine& m, const SwirlPortrait& s, uint32_t work, uint32_t second, uint32_t table) {
    // The combiner starts 960 bytes before video memory, in the unshown bytes
    // at the top of the 64 KB window, and 962 bytes before each layer's offset.
    blend_rows_by_table(m, {work, uint16_t(s.o1 - SWIRL_LAYER_BIAS)}, {second, uint16_t(s.o2 - SWIRL_LAYER_BIAS)},
                        {VGA_WINDOW_LINEAR, uint16_t(WORK_BUFFER_BYTES - SWIRL_MIX_LEAD_BYTES)}, table,
                        SWIRL_MIX_ROWS);
}

void run_swirl_portrait(Demo& demo) {
    pc::Machine& m = demo.m;
    SwirlPortrait s;
    s.xms = demo.driver.xms;
    init_swirl_tables(s);

    // The picture phase: the portrait at 640x480 under a black DAC, faded in
    // and out on music ticks.
    vesa_set_mode(m, demo.video, VESA_MODE_101);
    set_palette_black(m);
    load_entry(m, demo.archive, Entry::swirl_portrait, paragraph_segment(PICTURE_640_PARAGRAPH), 0);
    show_picture_640(m, demo.video);
    load_entry(m, demo.archive, Entry::swirl_ring_points, paragraph_segment(RING_POINTS_BUFFER), 0);
    load_entry(m, demo.archive, Entry::swirl_ring_colours, paragraph_segment(RING_COLOURS_BUFFER), 0);
    store_mix_table(m, demo.archive, Entry::swirl_mix_table, MIX_STAGING, s.xms.linear_base);
    const uint32_t table = s.xms.linear_base + XMS_MIX_TABLE;
    clear_bytes(m, ZOOM_FRAME, WORK_BUFFER_BYTES);

    wait_for_position(demo, SWIRL_START_CUE);
    music_set_ticks(m, demo.music, 0);
    uint32_t t = 0;
    do {
        t = music_get_ticks(m, demo.music);
        picture_palette(demo, uint16_t(2 * t));
    } while (t <= SWIRL_PICTURE_IN_LAST_TICK);
    hold_until_tick(demo, SWIRL_PICTURE_HOLD_LAST_TICK + 1);
    do {
        t = music_get_ticks(m, demo.music);
        // A tick skipped past 292 would make the factor negative: black is meant.
        picture_palette(demo, uint16_t(t < SWIRL_PICTURE_OUT_FROM ? (SWIRL_PICTURE_OUT_FROM - t) * 4 : 0));
    } while (t <= SWIRL_PICTURE_OUT_LAST_TICK);

    // The swirl phase in mode 13h.
    pc::Regs r;
    r.set_ax(MODE_13H_KEEP_MEMORY);
    m.int86(0x10, r);
    set_palette_black(m);
    music_set_ticks(m, demo.music, 0);
    for (int i = 0; i < RING_COUNT; ++i) s.ring_phase[size_t(i)] = uint8_t(RING_COUNT - 1 - i);
    music_set_ticks(m, demo.music, 0);

    const uint32_t points = pc::Machine::paragraph_linear(RING_POINTS_BUFFER);
    const uint32_t colours = pc::Machine::paragraph_linear(RING_COLOURS_BUFFER);
    const uint32_t work = pc::Machine::paragraph_linear(WORK_FRAME);
    const uint32_t zoom = pc::Machine::paragraph_linear(ZOOM_FRAME);
    do {
        s.t = uint16_t(music_get_ticks(m, demo.music));
        const uint16_t tick = s.t;
        const uint8_t phase0 = s.ring_phase[0];
        draw_rings(m, s, points, colours, work);
        if (tick <= SWIRL_FADE_IN_LAST_TICK) {
            const uint16_t f = uint16_t(4 * tick);
            set_palette_blend(m, demo.video, BLACK_PALETTE, SWIRL_RING_PALETTE, f);
            part_event(demo, "fade_in", f);
        }
        swirl_layer_offsets(s, tick);
        if (tick >= SWIRL_FADE_OUT_FIRST_TICK) {
            const uint16_t f = uint16_t((tick - SWIRL_FADE_OUT_FIRST_TICK) * 2);
            set_palette_blend(m, demo.video, SWIRL_RING_PALETTE, BLACK_PALETTE, f);
            part_event(demo, "fade_out", f);
        }
        const bool zoomed = tick > SWIRL_ZOOM_AFTER_TICK;
        ZoomStep z{};
        if (zoomed) {
            // Within the path for every tick up to 2,551.
            z = s.zoom_path[std::min<size_t>(size_t(tick - SWIRL_ZOOM_PATH_BASE), ZOOM_PATH_ENTRIES - 1)];
            scale_blit_centred(m, work, zoom, uint16_t(FRAME_WIDTH - z.w), uint16_t(FRAME_HEIGHT - z.h));
        }
        const bool sprite = tick >= SWIRL_SPRITE_FIRST_TICK && tick <= SWIRL_SPRITE_LAST_TICK;
        if (sprite) draw_overlay_sprite(m, demo.sprite, work);
        mix_swirl_layers(m, s, work, zoomed ? zoom : work, table);
        frame_drawn(demo, {{"t", tick},
                           {"o1", s.o1},
                           {"o2", s.o2},
                           {"orest", s.orest},
                           {"zoom_w", zoomed ? z.w : -1},
                           {"zoom_h", zoomed ? z.h : -1},
                           {"sprite", sprite},
                           {"phase0", phase0}});
        clear_bytes(m, WORK_FRAME, WORK_BUFFER_BYTES);
    } while (s.t <= SWIRL_LAST_TICK);
}

}  // namespace sg
