// The flight along the rock band. The band is a ring of 240 faces round the
// camera's loop, drawn with planar texture coordinates from its twin object
// (only their x and z are read) and the eye at the rotation centre: the
// offsets put the camera at the origin, the first rotation turns the world by
// the heading, the third rolls it. Behind the band the sky plane fills the
// whole frame each frame from a 256x256 map whose rows 0..127 are ground.
#include "parts/rock_band.h"

#include <algorithm>
#include <cstring>

#include "archive/archive.h"
#include "engine3d/engine3d.h"
#include "music/music.h"
#include "pc/machine.h"
#include "program/memory_map.h"
#include "show/demo.h"
#include "show/overlay_sprite.h"
#include "show/part_costs.h"
#include "show/timeline.h"
#include "show/work_buffers.h"
#include "video/vga_services.h"

namespace sg {

namespace {


// Work buffer 0x46BF holds the band, its transformed copy 16 KB in and the
// texture-coordinate object 32 KB in.
constexpr uint16_t BAND = WORK_BUFFER_0;
constexpr uint16_t BAND_TRANSFORMED = WORK_BUFFER_0 + 0x400;
constexpr uint16_t MAP_OBJECT = WORK_BUFFER_0 + 0x800;
static_assert(BAND_TRANSFORMED == 0x4ABF && MAP_OBJECT == 0x4EBF);
constexpr uint16_t FRAME = WORK_BUFFER_1;
constexpr uint16_t TEXTURE = WORK_BUFFER_2;
constexpr uint16_t SKY_MAP = WORK_BUFFER_4;
constexpr uint32_t GROUND_BYTES = 32'768;  // map rows 0..127

constexpr uint8_t PLANAR_NEAR_REJECT = engine3d::RF_PLANAR_UV | engine3d::RF_NEAR_REJECT;
constexpr uint8_t MAP_DIV = 100, MAP_MUL = 200;
constexpr uint16_t FRAME_SPANS = 20, FRAME_ROWS = 200;
constexpr int16_t CENTRE_X = 160, CENTRE_Y = 100;
constexpr uint8_t FULL_VOLUME = 255;
constexpr uint16_t RESTART_SONG = 0xFFFF;


// The sky's pixel steps: one column is 160 / s texels, one row 180 / s.
constexpr int32_t SKY_COLUMN_STEP = 160, SKY_COLUMN_FIRST = -25'600;  // -160 x 160
constexpr int32_t SKY_ROW_STEP = 180, SKY_ROW_FIRST = -18'000;        // -100 x 180

// One row of the sky, out[x] = map[start + col[x]] with 16-bit offsets: the
// row's offsets first, in a loop the compiler vectorises, then one read a
// pixel, eight pixels a store (one word store in place of eight byte
// stores). Where the map's lower half is all one colour (`ground`, the
// part's flat ground; -1 otherwise), eight pixels whose offsets all lie in
// it are that colour without a read: bit 15 of each offset, one byte a
// pixel, tells them. The map and the frame are separate buffers.
void draw_sky_row(const uint8_t* __restrict map, const uint16_t* __restrict col, uint16_t start, int ground,
                  uint8_t* __restrict out) {
    uint16_t at[320];
    uint8_t upper[320];
    for (size_t x = 0; x < 320; ++x) {
        at[x] = uint16_t(start + col[x]);
        upper[x] = uint8_t(at[x] >> 15);
    }
    const uint64_t ground_eight = ground < 0 ? 0 : uint64_t(ground) * 0x0101010101010101ULL;
    for (size_t x8 = 0; x8 < 320; x8 += 8) {
        uint64_t any_upper;
        std::memcpy(&any_upper, upper + x8, 8);
        uint64_t eight = ground_eight;
        if (ground < 0 || any_upper != 0) {
            eight = 0;
            for (size_t j = 0; j < 8; ++j) eight |= uint64_t(map[at[x8 + j]]) << (8 * j);
        }
        std::memcpy(out + x8, &eight, 8);
    }
}

// The colour of every byte of the map's lower half, or -1 if they differ.
int uniform_lower_half(const uint8_t* map) {
    constexpr size_t HALF_BYTES = 32'768;
    const uint8_t c = map[0];
    uint8_t differ = 0;
    for (size_t i = 0; i < HALF_BYTES; ++i) differ |= uint8_t(map[i] ^ c);
    return differ == 0 ? c : -1;
}

}  // namespace

uint16_t rock_band_fade_out_factor(uint16_t t) {
    const int32_t f = (32 - (int32_t(t) - ROCK_FADE_OUT_FIRST)) * 8;
    return uint16_t(std::max(f, 0));
}

RockFrame rock_band_frame(uint16_t t, const RockFrame& held) {
    RockFrame r;
    r.t = t;
    r.h = uint16_t(t >> 1);
    r.scale = held.scale;
    r.zoom = held.zoom;
    r.rot_z = held.rot_z;

    if (t <= ROCK_FADE_IN_LAST) r.fade = 8 * t;
    if (t >= ROCK_FADE_OUT_FIRST) r.fade = rock_band_fade_out_factor(t);
    if (t >= ROCK_ZOOM_FIRST && t <= ROCK_ZOOM_LAST) {
        r.scale = int16_t(ROCK_SCALE_START + (t - ROCK_ZOOM_FIRST));
        r.zoom = (uint32_t(t - ROCK_ZOOM_FIRST) << 4) + SKY_ZOOM_START;
    }

    // A path point every 8 ticks, four quarter steps between points; the
    // products are 16-bit and the quarters floor (arithmetic shift).
    r.k = (t >> 3) % CAMERA_POINTS;
    r.f = r.h % 4;
    const PathPoint p = camera_path[size_t(r.k)];
    const PathPoint n = camera_path[size_t((r.k + 1) % CAMERA_POINTS)];
    r.offset_x = int16_t(-p.x + (int16_t((p.x - n.x) * r.f) >> 2));
    r.offset_z = int16_t(p.z + (int16_t((n.z - p.z) * r.f) >> 2));

    // The heading's difference as a signed word takes the short way round.
    const uint16_t hk = camera_heading[size_t(r.k)];
    const uint16_t hn = camera_heading[size_t((r.k + 1) % CAMERA_POINTS)];
    const int16_t towards = int16_t(uint16_t(hn - hk));
    r.heading = uint16_t(hk + (int16_t(towards * r.f) >> 2));
    r.rot_y = r.heading;

    const uint16_t back = uint16_t(-r.heading);
    if (t <= ROCK_ROLL_FIXED_LAST) {
        r.rot_z = uint16_t((r.rot_z & 0xFF00) | (ROCK_FIXED_ROLL & 0xFF));
        r.sky_angle = SKY_FIXED_ANGLE;
    } else {
        r.rot_z = back;
        r.sky_angle = uint8_t(r.heading >> 8);
    }
    r.sky_base = uint16_t(SKY_BASE + uint8_t((back >> 8) + 0x80));

    // The late turn takes the band half round; the sky keeps the heading.
    if (t >= ROCK_TURN_FIRST) {
        const uint16_t m = uint16_t(std::min(t, ROCK_TURN_LAST) - ROCK_TURN_FIRST);
        r.rot_y = uint16_t(r.heading - 256 * m);
    }
    r.sprite = r.h >= ROCK_SPRITE_FIRST_H && r.h <= ROCK_SPRITE_LAST_H;
    return r;
}

int32_t sky_rounded_quotient(int32_t e, int32_t s) {
    const int32_t q = e / s;
    return q + (2 * (e - q * s)) / s;
}

SkyOffsets sky_plane_offsets(uint32_t zoom, uint8_t angle) {
    SkyOffsets o;
    // Z >> 4 is at least 242 in this part; a zero divisor counts as 1.
    const int32_t s = std::max<int32_t>(int32_t(zoom >> 4), 1);
    const int32_t sn = byte_sine[angle];
    const int32_t cs = byte_sine[uint8_t(angle + 64)];
    for (int32_t x = 0; x < 320; ++x) {
        const int32_t p = sky_rounded_quotient(SKY_COLUMN_FIRST + SKY_COLUMN_STEP * x, s);
        o.col[size_t(x)] = uint16_t((((p * sn) >> 7) << 8) + ((p * cs) >> 7));
    }
    for (int32_t y = 0; y < 200; ++y) {
        const int32_t p = sky_rounded_quotient(SKY_ROW_FIRST + SKY_ROW_STEP * y, s);
        o.row[size_t(y)] = uint16_t((((p * cs) >> 7) << 8) - ((p * sn) >> 7));
    }
    return o;
}

void draw_sky_plane(pc::Machine& m, uint32_t zoom, uint8_t angle, uint16_t base) {
    const SkyOffsets o = sky_plane_offsets(zoom, angle);
    const auto map = m.buffer(SKY_MAP);
    auto frame = m.buffer(FRAME);
    const int ground = uniform_lower_half(map.data());
    for (size_t y = 0; y < 200; ++y)
        draw_sky_row(map.data(), o.col.data(), uint16_t(base + o.row[y]), ground, frame.data() + y * 320);
    // Each of the 520 offsets costs two divisions and two products, about a
    // row's set-up; a row is one add and 320 reads, two pixels a store.
    const uint64_t offsets = o.col.size() + o.row.size();
    m.cpu_spend((offsets + o.row.size()) * EFFECT_ROW_CYCLES + uint64_t(FRAME_BYTES) * EFFECT_PIXEL_CYCLES);
}

void run_rock_band(Demo& demo) {
    pc::Machine& m = demo.m;
    set_mode_13h_sync480(m);
    set_palette(m, ROCK_BAND_PALETTE);
    load_entry(m, demo.archive, Entry::rock_band_object, paragraph_segment(BAND), 0);
    load_entry(m, demo.archive, Entry::rock_band_map_object, paragraph_segment(MAP_OBJECT), 0);
    load_entry(m, demo.archive, Entry::rock_texture, paragraph_segment(TEXTURE), 0);
    load_entry(m, demo.archive, Entry::rock_band_sky, paragraph_segment(SKY_MAP), 0);
    fill_bytes(m, SKY_MAP, GROUND_BYTES, ROCK_GROUND_COLOUR);

    music_start(m, demo.music);
    music_set_order(m, demo.music, RESTART_SONG);
    music_set_master_volume(m, demo.music, FULL_VOLUME);
    part_event(demo, "restart", FULL_VOLUME);

    const uint32_t block = paragraph_linear(ROCK_BAND_PARAMS_PARAGRAPH);
    engine3d::clear_param_blocks(m, block);
    engine3d::TransformParams tp(m, block);
    engine3d::RenderParams rp(m, tp.render_params_linear());
    tp.set_flags(engine3d::TF_CULL_ONLY);
    tp.set_rot_z(ROCK_FIXED_ROLL);
    tp.set_centre_x(CENTRE_X);
    tp.set_centre_y(CENTRE_Y);
    tp.set_scale(ROCK_SCALE_START);
    tp.set_source(BAND);
    tp.set_dest(BAND_TRANSFORMED);
    rp.set_flags(PLANAR_NEAR_REJECT);
    rp.set_frame(FRAME);
    rp.set_texture(TEXTURE);
    rp.set_map_object(MAP_OBJECT);
    rp.set_object(BAND_TRANSFORMED);
    rp.set_map_div(MAP_DIV);
    rp.set_map_mul(MAP_MUL);
    rp.set_frame_width(FRAME_SPANS);
    rp.set_frame_height(FRAME_ROWS);
    music_set_ticks(m, demo.music, 0);

    RockFrame r;
    do {
        r = rock_band_frame(uint16_t(music_get_ticks(m, demo.music)), r);
        if (r.fade >= 0) set_palette_blend(m, demo.video, BLACK_PALETTE, ROCK_BAND_PALETTE, uint16_t(r.fade));
        tp.set_scale(r.scale);
        tp.set_offset(r.offset_x, 0, r.offset_z);
        tp.set_rot_y(r.rot_y);
        tp.set_rot_z(r.rot_z);
        engine3d::transform_object(m, block);
        draw_sky_plane(m, r.zoom, r.sky_angle, r.sky_base);
        engine3d::render_object(m, rp.linear());
        if (r.sprite) draw_overlay_sprite(m, demo.sprite, paragraph_linear(FRAME));
        m.write_block(VGA_WINDOW_LINEAR, m.buffer(FRAME).first(size_t(FRAME_BYTES)));
        frame_drawn(demo, {{"t", r.t},
                           {"h", r.h},
                           {"k", r.k},
                           {"f", r.f},
                           {"offset_x", r.offset_x},
                           {"offset_z", r.offset_z},
                           {"heading", r.heading},
                           {"rot_y", r.rot_y},
                           {"rot_z", r.rot_z},
                           {"sky_angle", r.sky_angle},
                           {"sky_base", r.sky_base},
                           {"scale", r.scale},
                           {"zoom", int32_t(r.zoom)},
                           {"fade", r.fade},
                           {"sprite", r.sprite}});
    } while (r.h + 1 < ROCK_END_H);
}

}  // namespace sg
