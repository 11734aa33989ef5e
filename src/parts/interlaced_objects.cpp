// The interlaced objects: three Gouraud-lit objects, each drawn into its own
// 320x133 frame, shown interleaved line by line on the 320x400 screen (frame
// k on display lines k, k + 3, ...), so they show through one another. They
// fly across while spinning, then reappear side by side and shrink away.
#include "parts/interlaced_objects.h"

#include <algorithm>

#include "archive/archive.h"
#include "engine3d/engine3d.h"
#include "program/memory_map.h"
#include "music/music.h"
#include "show/demo.h"
#include "show/timeline.h"
#include "show/work_buffers.h"
#include "pc/machine.h"
#include "video/vga_services.h"

namespace sg {

namespace {

constexpr uint16_t OBJECT_0 = WORK_BUFFER_0;          // 0x46BF:0000
constexpr uint16_t OBJECT_1 = WORK_BUFFER_0 + 0x00C0; // 0x46BF:0C00
constexpr uint16_t OBJECT_2 = WORK_BUFFER_0 + 0x0180; // 0x46BF:1800
constexpr uint16_t TRANSFORMED = WORK_BUFFER_1;
constexpr uint16_t FRAMES[3] = {WORK_BUFFER_2, WORK_BUFFER_3, WORK_BUFFER_4};
constexpr uint16_t FRAME_ROWS = 133;
constexpr uint16_t FRAME_WIDTH_SPANS = 20;  // the frame's width in 16-pixel units
constexpr int16_t VIEW_DISTANCE = 500;
constexpr uint8_t SHADE_RANGE = 0x3F;
constexpr uint8_t CULL_AND_SORT = 0xFE;
constexpr uint8_t QUARTER_TURN = 0x40;  // an angle's high byte

void log_frame(Demo& demo, const InterlacedObjects& s, uint16_t t) {
    const auto& o = s.slots;
    frame_drawn(demo, {{"t", t},           {"finale", s.finale},   {"scale", s.scale},
                       {"x0", o[0].centre_x}, {"y0", o[0].centre_y}, {"rz0", o[0].rot_z},
                       {"ry0", o[0].rot_y},   {"rx0", o[0].rot_x},   {"colour0", o[0].colour_base},
                       {"x1", o[1].centre_x}, {"y1", o[1].centre_y}, {"rz1", o[1].rot_z},
                       {"ry1", o[1].rot_y},   {"rx1", o[1].rot_x},   {"colour1", o[1].colour_base},
                       {"x2", o[2].centre_x}, {"y2", o[2].centre_y}, {"rz2", o[2].rot_z},
                       {"ry2", o[2].rot_y},   {"rx2", o[2].rot_x},   {"colour2", o[2].colour_base}});
}

}  // namespace

void interlace_flythrough_centres(InterlacedObjects& s, uint16_t t) {
    const int16_t ti = int16_t(t);
    s.slots[0].centre_x = 160;
    s.slots[0].centre_y = int16_t(-80 + ti);  // falls from above the top edge
    s.slots[1].centre_x = int16_t(420 - ti);  // right to left
    s.slots[1].centre_y = 66;
    s.slots[2].centre_x = int16_t(-200 + ti); // left to right
    s.slots[2].centre_y = 66;
}

void interlace_enter_finale(InterlacedObjects& s) {
    s.finale = true;
    for (InterlaceSlot& slot : s.slots) {
        slot.centre_y = 67;
        slot.rot_z = 0;
        slot.rot_y = 0;
        slot.rot_x = QUARTER_TURN;  // about the horizontal axis
    }
    s.slots[1].centre_x = 160;
    interlace_finale_geometry(s, 0);
}

void interlace_finale_geometry(InterlacedObjects& s, uint16_t t) {
    s.scale = int16_t(INTERLACE_FINALE_SCALE - INTERLACE_FINALE_SCALE_STEP * int(t));
    s.slots[0].centre_x = int16_t(152 - t / 2);
    s.slots[2].centre_x = int16_t(168 + t / 2);
}

void interlace_copy_frames(pc::Machine& m) {
    // Frame k's row r onto display line 3r + k: 79 bytes a plane row, then
    // 161 more to step over the other two frames' lines.
    for (int k = 0; k < 3; ++k)
        copy_linear_to_planes(m, pc::Machine::paragraph_linear(FRAMES[k]), uint16_t(80 * k), 161, FRAME_ROWS);
}

void run_interlace_part(Demo& demo) {
    using namespace engine3d;
    pc::Machine& m = demo.m;
    InterlacedObjects s;

    set_palette(m, INTERLACE_PALETTE);
    const uint16_t sources[INTERLACED_OBJECT_COUNT] = {OBJECT_0, OBJECT_1, OBJECT_2};
    for (int k = 0; k < INTERLACED_OBJECT_COUNT; ++k) {
        load_entry(m, demo.archive, entry_after(Entry::interlaced_object_0, k), paragraph_segment(sources[k]), 0);
        s.slots[std::size_t(k)] = InterlaceSlot{sources[k], FRAMES[k], uint8_t(INTERLACE_COLOUR_BASE[k]), 0, 0, 0, 0, 0};
    }
    const uint32_t block = pc::Machine::paragraph_linear(INTERLACE_PARAMS_PARAGRAPH);
    clear_param_blocks(m, block);
    TransformParams tp(m, block);
    RenderParams rp(m, tp.render_params_linear());
    tp.set_flags(CULL_AND_SORT);
    tp.set_offset(0, 0, 0);
    tp.set_light(0, 0, 0);
    tp.set_view_distance(VIEW_DISTANCE);
    tp.set_dest(TRANSFORMED);
    rp.set_flags(RF_LIGHT_SHADE);
    rp.set_object(TRANSFORMED);
    rp.set_shade_range(SHADE_RANGE);
    rp.set_frame_width(FRAME_WIDTH_SPANS);
    rp.set_frame_height(FRAME_ROWS);

    wait_for_position(demo, INTERLACE_START_CUE);
    music_set_ticks(m, demo.music, 0);

    for (;;) {
        s.t = uint16_t(music_get_ticks(m, demo.music));
        uint16_t t = s.t;
        if (!s.finale) interlace_flythrough_centres(s, t);

        for (uint16_t frame : FRAMES) clear_bytes(m, frame, WORK_BUFFER_BYTES);
        tp.set_scale(s.scale);
        for (const InterlaceSlot& slot : s.slots) {
            tp.set_source(slot.source);
            tp.set_centre_x(slot.centre_x);
            tp.set_centre_y(slot.centre_y);
            tp.set_rot_z_high(slot.rot_z);
            tp.set_rot_y_high(slot.rot_y);
            tp.set_rot_x_high(slot.rot_x);
            transform_object(m, block);
            rp.set_frame(slot.frame);
            rp.set_colour_base(slot.colour_base);
            render_object(m, rp.linear());
        }
        interlace_copy_frames(m);
        log_frame(demo, s, t);

        if (!s.finale && t > INTERLACE_FLYTHROUGH_TICKS) {
            music_set_ticks(m, demo.music, 0);
            interlace_enter_finale(s);
            t = 0;
        }
        if (!s.finale) {
            for (std::size_t k = 0; k < 3; ++k) {
                s.slots[k].rot_z = uint8_t(s.slots[k].rot_z + INTERLACE_ANGLE_STEPS[k][0]);
                s.slots[k].rot_y = uint8_t(s.slots[k].rot_y + INTERLACE_ANGLE_STEPS[k][1]);
                s.slots[k].rot_x = uint8_t(s.slots[k].rot_x + INTERLACE_ANGLE_STEPS[k][2]);
            }
        } else {
            interlace_finale_geometry(s, t);
            if (t >= INTERLACE_FINALE_TICKS) break;
        }
    }

    hold_for_ticks(demo, INTERLACE_HOLD_TICKS);
}

}  // namespace sg
