// The endless zoom. Each frame is one walk over the 320x200 screen in 8.16
// texel coordinates (32-bit, wrapping: the pictures tile), one read
// of the front picture a pixel and a second read, of the back picture, only
// where the front texel is the transparent colour 0; then the object rows
// from the frame store, the sprite, and one copy to the screen. No retrace
// wait anywhere: every frame is drawn in full as fast as the machine allows.
#include "parts/endless_zoom.h"

#include <algorithm>
#include <cstring>


#include "archive/archive.h"
#include "music/music.h"
#include "pc/machine.h"
#include "show/demo.h"
#include "show/frame_store.h"
#include "show/overlay_sprite.h"
#include "show/part_costs.h"
#include "show/timeline.h"
#include "video/frame_combiners.h"
#include "video/vga_services.h"

namespace sg {

namespace {

constexpr uint32_t ROW_PIXELS = FRAME_WIDTH, SCREEN_ROWS = FRAME_HEIGHT, SCREEN_BYTES = FRAME_BYTES;
constexpr uint32_t OBJECT_FRAME_WIDTH = 208;
constexpr uint32_t OBJECT_TOP_ROW = 1, OBJECT_BOTTOM_ROW = 199;
constexpr uint32_t OBJECT_FRAME_MASK = RENDERED_FRAME_COUNT - 1;
// Sine index steps per tick (8 of 4096: one turn every 512 ticks), and the
// quarter turn from sine to cosine.
constexpr uint32_t SINE_STEPS_PER_TICK = 8;
constexpr uint32_t QUARTER_TURN = 1024;
// The top-left pixel's offset from the centre, in steps: 100 in both terms
// of u, 160 and 100 in v (so the point that stays put on the screen moves on
// a small circle as the view turns).
constexpr int32_t CORNER_U_A = 100, CORNER_U_B = 100, CORNER_V_B = 160, CORNER_V_A = 100;


void show_frame(pc::Machine& m) { m.write_block(VGA_WINDOW_LINEAR, m.buffer(ZOOM_FRAME).first(SCREEN_BYTES)); }

// What a frame was drawn with, for the part log.
struct DrawnFrame {
    int phase = 1;
    uint32_t t = 0;
    ZoomState zoom;
    uint32_t w = 0, x = 0;
    ObjectFrames object;
    int32_t d = -1;
    bool sprite = false;
};

void log_frame(Demo& demo, const DrawnFrame& f) {
    frame_drawn(demo, {{"phase", f.phase},
                       {"t", int32_t(f.t)},
                       {"k", f.zoom.k},
                       {"front", f.zoom.front + 1},
                       {"back", f.zoom.back + 1},
                       {"w", int32_t(f.w)},
                       {"x", int32_t(f.x)},
                       {"fb", int32_t(f.object.fb)},
                       {"ft", int32_t(f.object.ft)},
                       {"d", f.d},
                       {"sprite", f.sprite}});
}

}  // namespace

ZoomPixelStep zoom_step(uint32_t scale, uint32_t t) {
    const uint32_t angle = SINE_STEPS_PER_TICK * t;
    const int64_t sin_a = zoom_sine[angle % 4096];
    const int64_t cos_a = zoom_sine[(angle + QUARTER_TURN) % 4096];
    // Signed 64-bit products; >> is arithmetic, so the quotient is floored.
    return {int32_t((sin_a * int64_t(scale)) >> 24), int32_t((cos_a * int64_t(scale)) >> 24)};
}

namespace {

constexpr uint32_t TILE_ROWS = 5, TILE_COLUMNS = 32;
static_assert(SCREEN_ROWS % TILE_ROWS == 0 && ROW_PIXELS % TILE_COLUMNS == 0);
using TileOffsets = uint32_t[TILE_ROWS][TILE_COLUMNS];

// Pixel (x, y) samples at u = u0 + x a - y b, v = v0 + x b + y a (mod 2^32),
// the same sums as stepping along each row and down the rows. The steps
// across a tile are kept as sums, x a and x b for each of its columns, since
// the host's baseline vector unit has no 32-bit multiply.
struct ZoomWalk {
    uint32_t u0, v0, a, b;
    uint32_t across_a[TILE_COLUMNS], across_b[TILE_COLUMNS];
    ZoomWalk(uint32_t u_start, uint32_t v_start, uint32_t a_step, uint32_t b_step)
        : u0(u_start), v0(v_start), a(a_step), b(b_step) {
        for (uint32_t x = 0; x < TILE_COLUMNS; ++x) {
            across_a[x] = x * a;
            across_b[x] = x * b;
        }
    }
    uint32_t u(uint32_t x, uint32_t y) const { return u0 + x * a - y * b; }
    uint32_t v(uint32_t x, uint32_t y) const { return v0 + x * b + y * a; }
};

// The texel offsets of a tile in one picture, in a loop the compiler
// vectorises: the front picture's texel is at bits 16..23 of u and v, the
// back's one byte further down.
template <int SHIFT>
void tile_offsets(const ZoomWalk& w, uint32_t x0, uint32_t y0, TileOffsets& at) {
    for (uint32_t r = 0; r < TILE_ROWS; ++r) {
        const uint32_t u = w.u(x0, y0 + r), v = w.v(x0, y0 + r);
        for (uint32_t x = 0; x < TILE_COLUMNS; ++x) {
            const uint32_t pu = u + w.across_a[x], pv = v + w.across_b[x];
            at[r][x] = ((pv >> (SHIFT - 8)) & 0xFF00) | ((pu >> SHIFT) & 0xFF);
        }
    }
}
constexpr int FRONT_SHIFT = 16, BACK_SHIFT = 8;

// Eight texels of a row in one 64-bit word, pixel j in byte j: stored at
// once, since byte stores read back as a word stall the host.
uint64_t gather_eight(const uint8_t* picture, const uint32_t* at) {
    uint64_t eight = 0;
    for (uint32_t j = 0; j < 8; ++j) eight |= uint64_t(picture[at[j]]) << (8 * j);
    return eight;
}

// Whether every pixel of the tile reads one front texel: the walk is affine,
// so u and v, unwrapped, are extreme at the tile's corners, and one texel
// holds them all when the extremes share bits 16 and up.
bool one_front_texel(const ZoomWalk& w, int64_t a, int64_t b, uint32_t x0, uint32_t y0) {
    constexpr int64_t ACROSS = TILE_COLUMNS - 1, DOWN = TILE_ROWS - 1;
    const auto one_texel = [](int64_t start, int64_t along, int64_t down) {
        const int64_t low = start + std::min<int64_t>(0, along) + std::min<int64_t>(0, down);
        const int64_t high = start + std::max<int64_t>(0, along) + std::max<int64_t>(0, down);
        return low >> FRONT_SHIFT == high >> FRONT_SHIFT;
    };
    return one_texel(w.u(x0, y0), ACROSS * a, -DOWN * b) && one_texel(w.v(x0, y0), ACROSS * b, DOWN * a);
}

}  // namespace

void draw_zoom(pc::Machine& m, uint16_t front, uint16_t back, ZoomPixelStep step) {
    const auto f = m.buffer(front);
    const auto b = m.buffer(back);
    const auto out = m.buffer(ZOOM_FRAME);
    const ZoomWalk w(ZOOM_CENTRE - uint32_t(CORNER_U_A) * uint32_t(step.a) + uint32_t(CORNER_U_B) * uint32_t(step.b),
                     ZOOM_CENTRE - uint32_t(CORNER_V_B) * uint32_t(step.b) - uint32_t(CORNER_V_A) * uint32_t(step.a),
                     uint32_t(step.a), uint32_t(step.b));
    // Drawn in tiles, so that the texels a tile reads stay in the host's
    // cache. A tile inside one front texel (the zoom close in) is that
    // texel's colour throughout, or the back picture throughout where the
    // texel is transparent; small tiles find more of them. Elsewhere each
    // word of eight front texels with a transparent byte reads the back
    // picture, all eight texels, and takes the bytes it needs: no branch a
    // pixel.
    // A byte of x is zero exactly when its top bit is set in
    // ~(((x & LOW7) + LOW7) | x | LOW7): the sum carries into a byte's top
    // bit from its own low bits only, never into the next byte.
    constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;
    alignas(64) TileOffsets at;
    for (uint32_t y0 = 0; y0 < SCREEN_ROWS; y0 += TILE_ROWS) {
        for (uint32_t x0 = 0; x0 < ROW_PIXELS; x0 += TILE_COLUMNS) {
            uint8_t* tile = out.data() + y0 * ROW_PIXELS + x0;
            if (one_front_texel(w, step.a, step.b, x0, y0)) {
                const uint32_t u = w.u(x0, y0), v = w.v(x0, y0);
                const uint8_t colour = f[((v >> 8) & 0xFF00) | ((u >> 16) & 0xFF)];
                if (colour != 0) {
                    for (uint32_t r = 0; r < TILE_ROWS; ++r) std::memset(tile + r * ROW_PIXELS, colour, TILE_COLUMNS);
                    continue;
                }
                tile_offsets<BACK_SHIFT>(w, x0, y0, at);
                for (uint32_t r = 0; r < TILE_ROWS; ++r)
                    for (uint32_t x8 = 0; x8 < TILE_COLUMNS; x8 += 8) {
                        const uint64_t eight = gather_eight(b.data(), &at[r][x8]);
                        std::memcpy(tile + r * ROW_PIXELS + x8, &eight, 8);
                    }
                continue;
            }
            tile_offsets<FRONT_SHIFT>(w, x0, y0, at);
            for (uint32_t r = 0; r < TILE_ROWS; ++r) {
                const uint32_t u = w.u(x0, y0 + r), v = w.v(x0, y0 + r);
                for (uint32_t x8 = 0; x8 < TILE_COLUMNS; x8 += 8) {
                    uint64_t eight = gather_eight(f.data(), &at[r][x8]);
                    const uint64_t zero = ~(((eight & LOW7) + LOW7) | eight | LOW7);
                    if (zero != 0) {
                        uint64_t behind = 0;
                        for (uint32_t j = 0; j < 8; ++j) {
                            const uint32_t pu = u + w.across_a[x8 + j], pv = v + w.across_b[x8 + j];
                            behind |= uint64_t(b[(pv & 0xFF00) | ((pu >> 8) & 0xFF)]) << (8 * j);
                        }
                        const uint64_t take = (zero >> 7) * 0xFF;
                        eight = (eight & ~take) | (behind & take);
                    }
                    std::memcpy(tile + r * ROW_PIXELS + x8, &eight, 8);
                }
            }
        }
    }
    m.cpu_spend(SCREEN_ROWS * EFFECT_ROW_CYCLES + uint64_t(SCREEN_BYTES) * ZOOM_PIXEL_CYCLES);
}

void advance_zoom_table(ZoomState& z, uint32_t t) {
    int64_t k = 2 * int64_t(t) - int64_t(z.base);
    // One pass a frame reaches the end at most once while frames come less
    // than 275 ticks apart; a longer gap moves on as many passes as it
    // spans, so k always lies inside the table.
    while (k >= ZOOM_SCALE_COUNT) {
        z.base += ZOOM_SCALE_COUNT;
        k -= ZOOM_SCALE_COUNT;
        z.front = (z.front + 1) % 3;
        z.back = (z.back + 1) % 3;
    }
    z.k = int(k);
    z.scale = zoom_scale_table[size_t(k)];
}

void render_zoom_frame(pc::Machine& m, ZoomState& z, uint32_t t) {
    draw_zoom(m, ZOOM_PICTURES[size_t(z.front)], ZOOM_PICTURES[size_t(z.back)], zoom_step(z.scale, t));
    advance_zoom_table(z, t);
}

void draw_object_rows(pc::Machine& m, uint32_t linear_base, uint32_t fb, uint32_t ft, uint32_t w, uint32_t x) {
    // Frame positions in 16.16 ticks; a frame is four ticks, so the frame
    // number is bits 18..23 of the accumulator.
    const uint32_t step = uint32_t(uint64_t(ft - fb) * 65536 / SCREEN_ROWS);
    uint32_t position = fb << 16;
    for (uint32_t r = OBJECT_BOTTOM_ROW; r >= OBJECT_TOP_ROW; --r) {
        position += step;
        const uint32_t f = (position >> 18) & OBJECT_FRAME_MASK;
        lay_non_zero_over(m, linear_base + rendered_frame_offset(int(f)) + OBJECT_FRAME_WIDTH * r,
                          buffer_at(ZOOM_FRAME, uint16_t(ROW_PIXELS * r - x)), w);
    }
}

ObjectFrames twist_frames(uint32_t t, uint32_t d) {
    // Each range includes its start and excludes its end; the twist ft - fb
    // grows and shrinks over ever longer ranges and ends untwisted.
    if (d < 64) return {t, t + d};
    if (d < 128) return {t + (d - 64), t + 64};
    if (d < 256) return {t + 64, t + 64 + (d - 128)};
    if (d < 384) return {t + 64 + (d - 256), t + 192};
    if (d < 640) return {t + 192, t + 192 + (d - 384)};
    if (d < 896) return {t + 192 + (d - 640), t + 448};
    return {t + 448, t + 448};
}

void run_endless_zoom(Demo& demo) {
    pc::Machine& m = demo.m;
    const XmsBlock xms = demo.driver.xms;
    set_mode_13h_sync480(m);
    for (uint16_t i = 0; i < ZOOM_PICTURES.size(); ++i)
        load_entry(m, demo.archive, entry_after(Entry::zoom_picture_0, i), paragraph_segment(ZOOM_PICTURES[i]), 0);
    // zoom_scale_table is built with the program; the state starts at its end.
    ZoomState z;
    music_set_ticks(m, demo.music, 0);
    auto tick = [&] { return music_get_ticks(m, demo.music) & 0xFFFF; };
    auto position = [&] { return music_get_position(m, demo.music); };

    // Phase 1: the zoom alone, fading in.
    DrawnFrame f;
    do {
        f.t = tick();
        if (f.t <= ZOOM_FADE_IN_TICKS) {
            const uint16_t factor = uint16_t(ZOOM_FADE_STEP * f.t);
            set_palette_blend(m, demo.video, BLACK_PALETTE, ZOOM_TEXTURE_PALETTE, factor);
            part_event(demo, "palette", factor);
        }
        f.zoom = z;
        render_zoom_frame(m, z, f.t);
        show_frame(m);
        log_frame(demo, f);
    } while (position() < ZOOM_SLIDE_CUE);
    set_palette(m, ZOOM_TEXTURE_PALETTE);
    part_event(demo, "palette_set", 1);

    // Phase 2: the object slides in from the right edge, turning.
    const uint32_t t0 = f.t;
    f.phase = 2;
    do {
        const uint32_t t = f.t = tick();
        f.zoom = z;
        render_zoom_frame(m, z, t);
        if (t <= t0 + ZOOM_OBJECT_WIDTH) f.w = t - t0;
        if (t <= t0 + ZOOM_SLIDE_TICKS) f.x = t - t0;
        f.object = {t, t};
        draw_object_rows(m, xms.linear_base, t, t, f.w, f.x);
        f.sprite = t >= t0 + ZOOM_SPRITE_FIRST && t <= t0 + ZOOM_SPRITE_LAST;
        if (f.sprite) draw_overlay_sprite(m, demo.sprite, paragraph_linear(ZOOM_FRAME));
        show_frame(m);
        log_frame(demo, f);
    } while (position() < ZOOM_TWIST_CUE);

    // Phase 3: the twist grows and unwinds; the fade-out at its end. W and X
    // stay as phase 2 left them.
    const uint32_t t1 = f.t;
    f.phase = 3;
    f.sprite = false;
    do {
        const uint32_t t = f.t = tick();
        f.zoom = z;
        render_zoom_frame(m, z, t);
        const uint32_t d = t - t1;
        f.d = int32_t(d);
        f.object = twist_frames(t, d);
        if (d >= ZOOM_FADE_OUT_D) {
            const uint16_t factor = uint16_t((d - ZOOM_FADE_OUT_D) * ZOOM_FADE_STEP);
            set_palette_blend(m, demo.video, ZOOM_TEXTURE_PALETTE, BLACK_PALETTE, factor);
            part_event(demo, "fade_out", factor);
        }
        draw_object_rows(m, xms.linear_base, f.object.fb, f.object.ft, f.w, f.x);
        show_frame(m);
        log_frame(demo, f);
    } while (position() < ZOOM_END_CUE);
}

}  // namespace sg
