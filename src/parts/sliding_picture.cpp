// The sliding picture. The painting lies in the four planes as rows 0..399,
// and only the CRTC start address moves it: a start line of 400 shows the
// black below it, 4 shows it all but its last four rows, and a negative
// line wraps in the 64 KB plane to its black tail, so the picture appears
// that many lines lower. Between the slides the object frames are rendered
// into work buffer 0x86BF and copied to the frame store one by one.
#include "parts/sliding_picture.h"

#include <algorithm>

#include "archive/archive.h"
#include "engine3d/engine3d.h"
#include "program/memory_map.h"
#include "music/music.h"
#include "pc/machine.h"
#include "show/demo.h"
#include "show/timeline.h"
#include "show/work_buffers.h"
#include "video/vga_services.h"

namespace sg {

namespace {


constexpr uint16_t PICTURE = WORK_BUFFER_0;  // 128,000 bytes, on into 0x56BF
constexpr uint32_t PICTURE_HALF_BYTES = 64'000;
constexpr uint16_t SECOND_HALF_PLANE_OFFSET = 16'000;  // rows 200..399: 200 lines of 80 bytes
constexpr uint16_t OBJECT = WORK_BUFFER_0;
constexpr uint16_t OBJECT_TRANSFORMED = WORK_BUFFER_2;
constexpr uint16_t OBJECT_FRAME = WORK_BUFFER_4;

constexpr uint8_t CULL_AND_SORT = 0xFE;
constexpr uint16_t QUARTER_TURNS_THREE = 0xC000;
constexpr int16_t OFFSET_Y = 44, OFFSET_Z = 50;
constexpr int16_t OBJECT_SCALE = 100;
constexpr uint16_t VIEW_DISTANCE = 500;
constexpr uint8_t SHADE_RANGE = 0x80;
constexpr uint16_t DEPTH_RANGE = 285;
constexpr uint16_t OBJECT_FRAME_SPANS = OBJECT_FRAME_WIDTH / 16;
constexpr uint16_t OBJECT_FRAME_DRAWN_ROWS = OBJECT_FRAME_HEIGHT - 1;  // row 199 stays 0
static_assert(OBJECT_FRAME_SPANS == 13);

constexpr uint16_t FULL_FADE = 256;
constexpr int PHASE_IN = 1, PHASE_FRAMES = 2, PHASE_OUT = 3;  // the part log's "phase"
uint32_t linear(uint16_t paragraph) { return pc::Machine::paragraph_linear(paragraph); }
uint16_t ticks16(Demo& demo) { return uint16_t(music_get_ticks(demo.m, demo.music)); }

void fill_object_blocks(pc::Machine& m) {
    const uint32_t block = linear(SLIDING_PICTURE_PARAMS_PARAGRAPH);
    engine3d::clear_param_blocks(m, block);
    engine3d::TransformParams tp(m, block);
    engine3d::RenderParams rp(m, tp.render_params_linear());
    tp.set_flags(CULL_AND_SORT);
    tp.set_rot_z(QUARTER_TURNS_THREE);
    tp.set_rot_y(QUARTER_TURNS_THREE);
    tp.set_offset(0, OFFSET_Y, OFFSET_Z);
    tp.set_centre_x(OBJECT_CENTRE_X);
    tp.set_centre_y(OBJECT_CENTRE_Y);
    tp.set_scale(OBJECT_SCALE);
    tp.set_source(OBJECT);
    tp.set_dest(OBJECT_TRANSFORMED);
    tp.set_view_distance(VIEW_DISTANCE);
    rp.set_flags(engine3d::RF_LIGHT_SHADE);
    rp.set_frame(OBJECT_FRAME);
    rp.set_map_object(OBJECT);
    rp.set_object(OBJECT_TRANSFORMED);
    rp.set_shade_range(SHADE_RANGE);
    rp.set_colour_base(OBJECT_COLOUR_BASE);
    rp.set_depth_range(DEPTH_RANGE);
    rp.set_frame_width(OBJECT_FRAME_SPANS);
    rp.set_frame_height(OBJECT_FRAME_DRAWN_ROWS);
}

// One slide: each pass reads the tick, loads the palette blend and moves the
// display start at once (no retrace wait), until a pass has read `last`.
void slide(Demo& demo, int phase, const Palette& from, const Palette& to, uint16_t (*fade_of)(uint16_t),
           int (*line_of)(uint16_t), uint16_t last) {
    uint16_t t = 0;
    do {
        t = ticks16(demo);
        const uint16_t fade = fade_of(t);
        const int line = line_of(t);
        set_palette_blend(demo.m, demo.video, from, to, fade);
        set_display_start(demo.m, display_start_x16(line));
        frame_drawn(demo, {{"phase", phase}, {"t", t}, {"fade", fade}, {"line", line}});
    } while (t < last);
}

}  // namespace

int slide_distance(uint16_t t) { return (slide_table[t % 128] * PICTURE_LINES) >> 7; }
int slide_in_line(uint16_t t) { return PICTURE_LINES - slide_distance(t); }
int slide_out_line(uint16_t t) { return slide_distance(t) - PICTURE_LINES; }

uint16_t slide_in_fade(uint16_t t) { return uint16_t(std::min<uint32_t>(4u * t, FULL_FADE)); }

uint16_t slide_out_fade(uint16_t t) {
    const uint32_t since = t >= SLIDE_OUT_FIRST_TICK ? t - SLIDE_OUT_FIRST_TICK : 0;
    return uint16_t(std::min<uint32_t>(4 * since, FULL_FADE));
}

uint16_t display_start_x16(int line) { return uint16_t(line * 16); }

uint16_t object_frame_rot_x(int i) { return uint16_t(uint8_t(4 * i) << 8); }

void run_sliding_picture_part(Demo& demo) {
    pc::Machine& m = demo.m;
    const XmsBlock xms = demo.driver.xms;
    load_entry(m, demo.archive, Entry::sliding_picture, paragraph_segment(PICTURE), 0);
    set_unchained_mode(m);
    set_display_start(m, display_start_x16(PICTURE_LINES));
    wait_retrace(m);
    set_palette_black(m);
    copy_frame_to_planes(m, linear(PICTURE), 0);
    copy_frame_to_planes(m, linear(PICTURE) + PICTURE_HALF_BYTES, SECOND_HALF_PLANE_OFFSET);

    // In from above: the window moves up the planes from line 400 to line 4.
    wait_for_position(demo, SLIDE_IN_CUE);
    music_set_ticks(m, demo.music, 0);
    slide(demo, PHASE_IN, BLACK_PALETTE, SLIDING_PICTURE_PALETTE, slide_in_fade, slide_in_line, SLIDE_IN_LAST_TICK);

    // The object frames, off screen, while the picture stands.
    load_entry(m, demo.archive, Entry::sliding_object, paragraph_segment(OBJECT), 0);
    fill_object_blocks(m);
    engine3d::TransformParams tp(m, linear(SLIDING_PICTURE_PARAMS_PARAGRAPH));
    for (int i = 0; i < RENDERED_FRAME_COUNT; ++i) {
        clear_bytes(m, OBJECT_FRAME, RENDERED_FRAME_BYTES);
        tp.set_rot_x_high(uint8_t(object_frame_rot_x(i) >> 8));
        engine3d::transform_object(m, tp.linear());
        engine3d::render_object(m, tp.render_params_linear());
        m.flat_copy(xms.linear_base + rendered_frame_offset(i), linear(OBJECT_FRAME), RENDERED_FRAME_BYTES);
        frame_drawn(demo, {{"phase", PHASE_FRAMES}, {"frame", i}, {"rot_x", tp.rot_x()}});
    }

    // On down and out: the window from line -4 to line -400.
    wait_for_position(demo, SLIDE_OUT_CUE);
    music_set_ticks(m, demo.music, SLIDE_OUT_FIRST_TICK);
    slide(demo, PHASE_OUT, SLIDING_PICTURE_PALETTE, BLACK_PALETTE, slide_out_fade, slide_out_line, SLIDE_OUT_LAST_TICK);
}

}  // namespace sg
