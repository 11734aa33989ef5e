// The blended object and the closing picture. One transform a frame, two
// renderings from the same block (environment-mapped into one frame, planar
// into the other), one table mix in place; the closing picture and the final
// picture come straight from the frame store with flat copies.
#include "parts/blended_object.h"

#include "archive/archive.h"
#include "engine3d/engine3d.h"
#include "music/music.h"
#include "pc/machine.h"
#include "show/demo.h"
#include "show/frame_store.h"
#include "show/overlay_sprite.h"
#include "show/timeline.h"
#include "show/work_buffers.h"
#include "video/frame_combiners.h"
#include "video/vga_services.h"

namespace sg {

namespace {


// Work buffer 0x46BF: the object, its transformed copy 16 KB in.
constexpr uint16_t OBJECT = WORK_BUFFER_0;
constexpr uint16_t TRANSFORMED = WORK_BUFFER_0 + paragraphs_of(16 * 1024);
static_assert(TRANSFORMED == 0x4ABF);
constexpr uint16_t PLANAR_TEXTURE = WORK_BUFFER_1;
constexpr uint16_t ENV_TEXTURE = WORK_BUFFER_2;
// First the staging of the frame store's three entries, then the planar
// rendering, mixed in place into the frame shown.
constexpr uint16_t STAGING = BLENDED_FRAME;
constexpr uint16_t PLANAR_FRAME = BLENDED_FRAME;
constexpr uint16_t ENV_FRAME = WORK_BUFFER_4;

constexpr uint32_t ROW_PIXELS = FRAME_WIDTH;
constexpr uint16_t SCREEN_ROWS = FRAME_HEIGHT;
constexpr uint32_t SCREEN_BYTES = FRAME_BYTES;
constexpr uint32_t DOOR_ROWS = SCREEN_ROWS / 2;
constexpr uint32_t CLOSING_PICTURE_BYTES = 65'536;  // the picture and the staging buffer's last 1,536 bytes
constexpr uint32_t FINAL_PICTURE_OFFSET = 0;

constexpr uint8_t CULL_AND_SORT = 0xFE;
constexpr int16_t CENTRE_X = 160;
constexpr int16_t SCALE = 400;
constexpr uint16_t VIEW_DISTANCE = 500;
constexpr uint8_t MAP_DIV = 100, MAP_MUL = 100;
constexpr uint16_t FRAME_SPANS = 20;  // 320 pixels in 16-pixel units

uint32_t linear(uint16_t paragraph) { return pc::Machine::paragraph_linear(paragraph); }
BufferPos at(uint16_t paragraph) { return {linear(paragraph), 0}; }

// The three entries the frame store keeps for the part, staged one after
// the other through one buffer.
void stage_pictures(pc::Machine& m, Archive& archive, uint32_t linear_base) {
    load_entry(m, archive, Entry::blended_closing_picture, paragraph_segment(STAGING), 0);
    m.flat_copy(linear_base + XMS_PICTURE, linear(STAGING), CLOSING_PICTURE_BYTES);
    store_mix_table(m, archive, Entry::blended_mix_table, STAGING, linear_base);
    load_entry(m, archive, Entry::blended_final_picture, paragraph_segment(STAGING), 0);
    m.flat_copy(linear_base + FINAL_PICTURE_OFFSET, linear(STAGING), SCREEN_BYTES);
}

void fill_param_blocks(pc::Machine& m, engine3d::TransformParams& tp, engine3d::RenderParams& rp) {
    engine3d::clear_param_blocks(m, tp.linear());
    tp.set_flags(CULL_AND_SORT);
    tp.set_centre_x(CENTRE_X);
    tp.set_centre_y(BLENDED_START_CENTRE_Y);
    tp.set_scale(SCALE);
    tp.set_source(OBJECT);
    tp.set_dest(TRANSFORMED);
    tp.set_view_distance(VIEW_DISTANCE);
    rp.set_map_object(OBJECT);
    rp.set_object(TRANSFORMED);
    rp.set_map_div(MAP_DIV);
    rp.set_map_mul(MAP_MUL);
    rp.set_frame_width(FRAME_SPANS);
    rp.set_frame_height(SCREEN_ROWS);
}

// The object twice, then the mix: planar[p] = table[planar[p] << 8 | env[p]].
// Each pixel is read before it is written, so mixing in place is the same as
// mixing into a third frame; where neither drawing reached, 0 and 0 give 0.
void draw_blended_object(pc::Machine& m, engine3d::TransformParams& tp, engine3d::RenderParams& rp,
                         uint32_t mix_table) {
    engine3d::transform_object(m, tp.linear());
    clear_bytes(m, ENV_FRAME, SCREEN_BYTES);
    clear_bytes(m, PLANAR_FRAME, SCREEN_BYTES);
    rp.set_flags(engine3d::RF_ENV_UV | engine3d::RF_ENV_RAW);
    rp.set_frame(ENV_FRAME);
    rp.set_texture(ENV_TEXTURE);
    engine3d::render_object(m, rp.linear());
    rp.set_flags(engine3d::RF_PLANAR_UV);
    rp.set_frame(PLANAR_FRAME);
    rp.set_texture(PLANAR_TEXTURE);
    engine3d::render_object(m, rp.linear());
    blend_rows_by_table(m, at(ENV_FRAME), at(PLANAR_FRAME), at(PLANAR_FRAME), mix_table, SCREEN_ROWS);
}

uint32_t tick(Demo& demo) { return music_get_ticks(demo.m, demo.music) & 0xFFFF; }

// Blends from `from` to `to` by step t on each tick until a pass has read a
// tick of at least `last`, from a counter set to 0.
void fade(Demo& demo, const Palette& from, const Palette& to, uint32_t step, uint32_t last,
          std::string_view event) {
    music_set_ticks(demo.m, demo.music, 0);
    uint32_t t = 0;
    do {
        t = tick(demo);
        const uint16_t factor = uint16_t(step * t);
        set_palette_blend(demo.m, demo.video, from, to, factor);
        part_event(demo, event, factor);
    } while (t < last);
}

}  // namespace

void close_picture_doors(pc::Machine& m, uint32_t linear_base, uint32_t n, uint16_t frame) {
    if (n >= DOOR_ROWS) return;
    const uint32_t picture = linear_base + XMS_PICTURE;
    const uint32_t bytes = ROW_PIXELS * (DOOR_ROWS - n);
    // The upper half's last rows at the top of the frame, the lower half's
    // first rows at its bottom.
    m.flat_copy(linear(frame), picture + ROW_PIXELS * n, bytes);
    m.flat_copy(linear(frame) + ROW_PIXELS * (DOOR_ROWS + n), picture + ROW_PIXELS * DOOR_ROWS, bytes);
}

void run_blended_object_part(Demo& demo) {
    pc::Machine& m = demo.m;
    const XmsBlock xms = demo.driver.xms;
    set_mode_13h(m);
    set_palette(m, BLENDED_SCENE_PALETTE);
    load_entry(m, demo.archive, Entry::blended_object, paragraph_segment(OBJECT), 0);
    load_entry(m, demo.archive, Entry::blended_planar_texture, paragraph_segment(PLANAR_TEXTURE), 0);
    load_entry(m, demo.archive, Entry::blended_env_texture, paragraph_segment(ENV_TEXTURE), 0);
    stage_pictures(m, demo.archive, xms.linear_base);
    wait_for_position(demo, BLENDED_START_CUE);

    engine3d::TransformParams tp(m, linear(BLENDED_PARAMS_PARAGRAPH));
    engine3d::RenderParams rp(m, tp.render_params_linear());
    fill_param_blocks(m, tp, rp);
    music_set_ticks(m, demo.music, 0);

    const uint32_t mix_table = xms.linear_base + XMS_MIX_TABLE;
    uint32_t t = 0;
    do {
        t = tick(demo);
        const int32_t rot = tp.rot_z() >> 8;  // the previous frame's tick
        const bool object = t <= BLENDED_OBJECT_LAST;
        if (object) {
            if (t <= BLENDED_DROP_TICKS) {
                tp.set_centre_y(blended_centre_y(t));
                const uint16_t factor = uint16_t(2 * t);
                set_palette_blend(m, demo.video, BLACK_PALETTE, BLENDED_SCENE_PALETTE, factor);
                part_event(demo, "palette", factor);
            }
            draw_blended_object(m, tp, rp, mix_table);
        }
        int32_t doors = -1;
        if (t >= BLENDED_DOORS_FIRST && t <= BLENDED_DOORS_LAST) {
            doors = int32_t(DOOR_ROWS - (t - BLENDED_DOORS_FIRST));
            close_picture_doors(m, xms.linear_base, uint32_t(doors), PLANAR_FRAME);
        }
        const bool sprite = t >= BLENDED_SPRITE_FIRST && t <= BLENDED_SPRITE_LAST;
        if (sprite) draw_overlay_sprite(m, demo.sprite, linear(PLANAR_FRAME));
        m.write_block(VGA_WINDOW_LINEAR, m.buffer(PLANAR_FRAME).first(SCREEN_BYTES));
        frame_drawn(demo, {{"t", int32_t(t)},
                           {"centre_y", tp.centre_y()},
                           {"rot", rot},
                           {"object", object},
                           {"doors", doors},
                           {"sprite", sprite}});
        // The next frame turns the object about all three axes by this tick:
        // one turn every 256 ticks.
        tp.set_rot_z_high(uint8_t(t));
        tp.set_rot_y_high(uint8_t(t));
        tp.set_rot_x_high(uint8_t(t));
    } while (t < BLENDED_OBJECT_LAST);

    // The white flash, the final picture under it, and its fade in and out.
    set_palette(m, WHITE_PALETTE);
    part_event(demo, "flash", 1);
    wait_retrace(m);
    m.flat_copy(VGA_WINDOW_LINEAR, xms.linear_base + FINAL_PICTURE_OFFSET, SCREEN_BYTES);
    fade(demo, WHITE_PALETTE, BLENDED_PICTURE_PALETTE, BLENDED_FLASH_STEP, BLENDED_FLASH_END, "picture");
    wait_for_position(demo, BLENDED_FADE_OUT_CUE);
    fade(demo, BLENDED_PICTURE_PALETTE, BLACK_PALETTE, BLENDED_FADE_OUT_STEP, BLENDED_FADE_OUT_END, "fade_out");
}

}  // namespace sg
