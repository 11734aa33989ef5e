// The textured trail and the lens. First scene: a flat textured object swings
// in from the left, turning and shrinking; each picture is its new drawing
// mixed half and half, through the lens palette's mix table, with the mix of
// the two drawings before it, so that it leaves a soft trail. Second scene:
// the pre-rendered lens frames play forward and back behind the first
// object, frozen where it stopped, and a second object crossing the screen;
// both are mixed half and half with the lens picture, so they look like
// glass. The overlay sprite shows for a while, and the palette fades out.
#include "parts/lens_trail.h"

#include <algorithm>

#include "archive/archive.h"
#include "engine3d/engine3d.h"
#include "program/memory_map.h"
#include "music/music.h"
#include "pc/machine.h"
#include "show/demo.h"
#include "show/overlay_sprite.h"
#include "show/timeline.h"
#include "show/work_buffers.h"
#include "video/frame_combiners.h"
#include "video/vga_services.h"

namespace sg {

namespace {


// Work buffer 0x76BF holds both objects and their transformed copies; the
// texture page (first the mix table on its way to the frame store) is 0x86BF.
constexpr uint16_t TRAIL_OBJECT = WORK_BUFFER_3;                  // 0x76BF:0000
constexpr uint16_t TRAIL_TRANSFORMED = WORK_BUFFER_3 + 0x01FA;    // 0x76BF:1FA0
constexpr uint16_t CROSSING_OBJECT = WORK_BUFFER_3 + 0x0800;      // 0x76BF:8000
constexpr uint16_t CROSSING_TRANSFORMED = WORK_BUFFER_3 + 0x0A80; // 0x76BF:A800
constexpr uint16_t TEXTURE = WORK_BUFFER_4;
static_assert(TRAIL_TRANSFORMED == 0x78B9 && CROSSING_OBJECT == 0x7EBF && CROSSING_TRANSFORMED == 0x813F);

// The lens scene's picture frame and lens frame.
constexpr uint16_t PICTURE_FRAME = WORK_BUFFER_0;
constexpr uint16_t LENS_FRAME = WORK_BUFFER_1;
constexpr uint32_t FRAME_BYTES = 64'000;
constexpr uint16_t FRAME_ROWS = 200;
// The picture frame from row 22, where the trail's band lay on the screen.
constexpr uint16_t PICTURE_FRAME_AT_BAND = PICTURE_FRAME + paragraphs_of(320u * TRAIL_SCREEN_ROW);

constexpr uint8_t CULL_AND_SORT = 0xFE;
constexpr uint16_t VIEW_DISTANCE = 500;
constexpr uint16_t FRAME_WIDTH_SPANS = 20;  // 320 pixels in 16-pixel units
constexpr int16_t TRAIL_CENTRE_Y = 80;
constexpr int16_t LENS_CENTRE_Y = 65;
constexpr int16_t LENS_SCALE = 800;
constexpr int16_t LENS_CENTRE_X_START = -140;
constexpr uint8_t MAP_MUL = 100;
constexpr uint8_t TRAIL_MAP_DIV = 100;
constexpr uint8_t CROSSING_MAP_DIV = 70;  // 1.43 texels per unit: the pattern at 0.7 times the size

// The lens frame numbers: frames 0..28 forward, 29 held, back from 26.
constexpr uint32_t LENS_FORWARD_LAST_TICK = 115;
constexpr uint32_t LENS_BACK_FIRST_TICK = 525;
constexpr uint32_t LENS_BACK_ORIGIN_TICK = 510;
constexpr uint32_t LENS_TICKS_PER_FRAME = 4;
constexpr int LENS_HELD_FRAME = LENS_FRAME_COUNT - 1;

static_assert(engine3d::TRANSFORM_PARAMS_BYTES + engine3d::RENDER_PARAMS_BYTES <= 64,
              "the part's block fits its four paragraphs of the memory map");

uint32_t linear(uint16_t paragraph) { return pc::Machine::paragraph_linear(paragraph); }

BufferPos at(uint16_t paragraph, uint16_t offset = 0) { return {linear(paragraph), offset}; }

// Both scenes' common block values: culling and sorting, no offset or light,
// the eye 500 units away; planar texture coordinates from the object's x
// and z into the texture page.
void fill_common_blocks(engine3d::TransformParams& tp, engine3d::RenderParams& rp) {
    tp.set_flags(CULL_AND_SORT);
    tp.set_offset(0, 0, 0);
    tp.set_light(0, 0, 0);
    tp.set_view_distance(VIEW_DISTANCE);
    rp.set_flags(engine3d::RF_PLANAR_UV);
    rp.set_texture(TEXTURE);
    rp.set_frame_width(FRAME_WIDTH_SPANS);
    rp.set_map_mul(MAP_MUL);
}

void log_trail_frame(Demo& demo, const LensTrail& s, uint8_t rot_y) {
    frame_drawn(demo, {{"scene", 1},
                       {"t", int32_t(s.t)},
                       {"scale", s.scale},
                       {"centre_x", s.centre_x},
                       {"rot_x", s.rot_x},
                       {"rot_y", rot_y},
                       {"rot_z", s.rot_z},
                       {"rest_frames", int32_t(s.rest_frames)},
                       {"n", s.n},
                       {"p1", s.p1},
                       {"p2", s.p2},
                       {"m", s.m}});
}

// The first scene, from the cue until the counter reaches 500.
void run_trail(Demo& demo, LensTrail& s, engine3d::TransformParams& tp, engine3d::RenderParams& rp) {
    pc::Machine& m = demo.m;
    tp.set_source(TRAIL_OBJECT);
    tp.set_dest(TRAIL_TRANSFORMED);
    tp.set_centre_y(TRAIL_CENTRE_Y);
    tp.set_rot_y_high(TRAIL_ROT_Y);
    rp.set_map_object(TRAIL_OBJECT);
    rp.set_object(TRAIL_TRANSFORMED);
    rp.set_map_div(TRAIL_MAP_DIV);
    rp.set_frame_height(TRAIL_ROWS - 1);
    music_set_ticks(m, demo.music, 0);

    const uint32_t table = s.xms.linear_base + XMS_MIX_TABLE;
    do {
        s.t = music_get_ticks(m, demo.music);
        trail_pose(s, s.t);
        tp.set_scale(s.scale);
        tp.set_centre_x(s.centre_x);
        tp.set_rot_x_high(s.rot_x);
        tp.set_rot_z_high(s.rot_z);

        // Once the object rests, the drawings behind it go: from the second
        // frame at rest M mixes nothing but black.
        clear_bytes(m, s.n, TRAIL_FRAME_BYTES);
        if (s.rest_frames >= 1) clear_bytes(m, s.p1, TRAIL_FRAME_BYTES);
        if (s.rest_frames >= 2) clear_bytes(m, s.p2, TRAIL_FRAME_BYTES);
        blend_rows_by_table(m, at(s.p2), at(s.p1), at(s.m), table, TRAIL_ROWS);

        rp.set_frame(s.n);
        engine3d::transform_object(m, tp.linear());
        engine3d::render_object(m, rp.linear());

        if (s.t <= TRAIL_FADE_TICKS) {
            const uint16_t factor = uint16_t(8 * s.t);
            set_palette_blend(m, demo.video, BLACK_PALETTE, LENS_PALETTE, factor);
            part_event(demo, "palette", factor);
        }
        blend_rows_by_table(m, at(s.n), at(s.m), {VGA_WINDOW_LINEAR, uint16_t(320 * TRAIL_SCREEN_ROW)}, table,
                            TRAIL_ROWS);
        log_trail_frame(demo, s, TRAIL_ROT_Y);
        rotate_trail_frames(s);

        music_wait_ticks(m, demo.music, [&s](uint32_t now) { return now - s.t >= TRAIL_TICKS_PER_FRAME; });
    } while (music_get_ticks(m, demo.music) < TRAIL_TICKS);
}

// The second scene, until the counter reaches 630.
void run_lens(Demo& demo, LensTrail& s, engine3d::TransformParams& tp, engine3d::RenderParams& rp) {
    pc::Machine& m = demo.m;
    load_entry(m, demo.archive, Entry::lens_crossing_object, paragraph_segment(CROSSING_OBJECT), 0);
    tp.set_source(CROSSING_OBJECT);
    tp.set_dest(CROSSING_TRANSFORMED);
    tp.set_centre_y(LENS_CENTRE_Y);
    tp.set_scale(LENS_SCALE);
    rp.set_frame_height(FRAME_ROWS - 1);
    clear_bytes(m, LENS_FRAME, FRAME_BYTES);
    music_set_ticks(m, demo.music, 0);

    const uint32_t table = s.xms.linear_base + XMS_MIX_TABLE;
    do {
        s.t = music_get_ticks(m, demo.music);
        const int16_t centre_x = int16_t(LENS_CENTRE_X_START + int32_t(s.t));
        const uint8_t rot = uint8_t(s.t);
        tp.set_centre_x(centre_x);
        tp.set_rot_x_high(rot);
        tp.set_rot_y_high(rot);
        tp.set_rot_z_high(rot);

        if (s.t >= LENS_FADE_OUT_TICK) {
            const uint16_t factor = uint16_t(2 * (s.t - LENS_FADE_OUT_TICK));
            set_palette_blend(m, demo.video, LENS_PALETTE, BLACK_PALETTE, factor);
            part_event(demo, "palette", factor);
        }
        const uint32_t ticks_now = music_get_ticks(m, demo.music);
        const int k = lens_frame_number(ticks_now);
        copy_lens_frame(m, s, k);
        m.flat_copy(linear(PICTURE_FRAME), linear(LENS_FRAME), FRAME_BYTES);

        // The first object as the first scene left it: its transformed copy
        // is drawn again, from the band's first row, where it stood.
        rp.set_map_object(TRAIL_OBJECT);
        rp.set_object(TRAIL_TRANSFORMED);
        rp.set_map_div(TRAIL_MAP_DIV);
        rp.set_frame(PICTURE_FRAME_AT_BAND);
        engine3d::render_object(m, rp.linear());

        rp.set_map_object(CROSSING_OBJECT);
        rp.set_object(CROSSING_TRANSFORMED);
        rp.set_map_div(CROSSING_MAP_DIV);
        rp.set_frame(PICTURE_FRAME);
        engine3d::transform_object(m, tp.linear());
        engine3d::render_object(m, rp.linear());

        const bool sprite = s.t >= LENS_SPRITE_FIRST_TICK && s.t <= LENS_SPRITE_LAST_TICK;
        if (sprite) draw_overlay_sprite(m, demo.sprite, linear(PICTURE_FRAME));

        blend_rows_by_table(m, at(LENS_FRAME), at(PICTURE_FRAME), {VGA_WINDOW_LINEAR, 0}, table, FRAME_ROWS);
        frame_drawn(demo, {{"scene", 2},
                           {"t", int32_t(s.t)},
                           {"s", int32_t(ticks_now)},
                           {"lens_frame", k},
                           {"centre_x", centre_x},
                           {"rot", rot},
                           {"sprite", sprite}});
    } while (music_get_ticks(m, demo.music) < LENS_SCENE_TICKS);
}

}  // namespace

void trail_pose(LensTrail& s, uint32_t t) {
    if (t <= TRAIL_MOTION_TICKS) {
        const int32_t half = int32_t(t / 2);
        s.scale = int16_t(TRAIL_START_SCALE - half);
        s.centre_x = int16_t(TRAIL_START_CENTRE_X + half);
        s.rot_x = uint8_t(TRAIL_START_ROT_X + t);
        s.rot_z = uint8_t(TRAIL_START_ROT_Z + t);
    } else {
        s.rot_x = TRAIL_REST_ROT_X;
        s.rot_z = TRAIL_REST_ROT_Z;
    }
    if (t >= TRAIL_MOTION_TICKS) ++s.rest_frames;
}

void rotate_trail_frames(LensTrail& s) {
    const uint16_t next = s.p2;
    s.p2 = s.p1;
    s.p1 = s.n;
    s.n = next;
}

int lens_frame_number(uint32_t s) {
    if (s <= LENS_FORWARD_LAST_TICK) return int(s / LENS_TICKS_PER_FRAME);
    if (s < LENS_BACK_FIRST_TICK) return LENS_HELD_FRAME;
    if (s >= LENS_SCENE_TICKS) return 0;
    return LENS_HELD_FRAME - int((s - LENS_BACK_ORIGIN_TICK) / LENS_TICKS_PER_FRAME);
}

void copy_lens_frame(pc::Machine& m, const LensTrail& s, int k) {
    m.flat_copy(linear(LENS_FRAME), s.xms.linear_base + lens_frame_offset(k), LENS_FRAME_BYTES);
}

void run_lens_part(Demo& demo) {
    pc::Machine& m = demo.m;
    LensTrail s;
    s.xms = demo.driver.xms;

    set_mode_13h(m);
    clear_work_buffers(m);
    load_entry(m, demo.archive, Entry::lens_trail_object, paragraph_segment(TRAIL_OBJECT), 0);
    store_mix_table(m, demo.archive, Entry::lens_mix_table, TEXTURE, s.xms.linear_base);
    load_entry(m, demo.archive, Entry::lens_texture, paragraph_segment(TEXTURE), 0);

    wait_for_position(demo, LENS_START_CUE);

    const uint32_t block = linear(LENS_PARAMS_PARAGRAPH);
    engine3d::clear_param_blocks(m, block);
    engine3d::TransformParams tp(m, block);
    engine3d::RenderParams rp(m, tp.render_params_linear());
    fill_common_blocks(tp, rp);

    run_trail(demo, s, tp, rp);
    run_lens(demo, s, tp, rp);
}

}  // namespace sg
