// The reflecting object. Every frame object S is transformed once and drawn
// twice from the same block: environment-mapped into the picture frame and
// planar-textured into a second frame; blend_rows_by_table mixes the two
// through the reflection palette's mix table. Objects M and S share one
// TransformParams and RenderParams: the part moves the paragraphs of the
// source and transformed copies by a fixed amount to switch from M to S and
// back, as the two objects lie at fixed distances in the same work buffer.
#include "parts/reflection.h"

#include <algorithm>
#include <cstring>

#include "archive/archive.h"
#include "engine3d/engine3d.h"
#include "program/memory_map.h"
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


// Work buffer 0x46BF: both objects, their transformed copies and the band.
constexpr uint16_t MIRRORED_OBJECT = WORK_BUFFER_0;             // 0x46BF:0000
constexpr uint16_t MIRRORED_TRANSFORMED = WORK_BUFFER_0 + 0x200;  // 0x46BF:2000
constexpr uint16_t SHINY_OBJECT = WORK_BUFFER_0 + 0x400;        // 0x46BF:4000
constexpr uint16_t SHINY_TRANSFORMED = WORK_BUFFER_0 + 0x500;   // 0x46BF:5000
constexpr uint16_t BAND = WORK_BUFFER_0 + 0x780;                // 0x46BF:7800
constexpr uint16_t SOURCE_SWITCH = SHINY_OBJECT - MIRRORED_OBJECT;
constexpr uint16_t DEST_SWITCH = SHINY_TRANSFORMED - MIRRORED_TRANSFORMED;
static_assert(SOURCE_SWITCH == 0x400 && DEST_SWITCH == 0x300);
static_assert(BAND == 0x4E3F);
constexpr uint16_t TEXTURE = WORK_BUFFER_1;
// The band's last bytes run into the texture page's first rows, which the
// shiny object's planar coordinates never reach.
constexpr uint32_t BAND_WIDTH = 320, BAND_ROWS = 120, BAND_BYTES = BAND_WIDTH * BAND_ROWS;
static_assert(pc::Machine::paragraph_linear(BAND) + BAND_BYTES - pc::Machine::paragraph_linear(TEXTURE) == 3'584);

constexpr uint16_t SECOND_FRAME = WORK_BUFFER_2;   // mix table on its way; the planar or env frame
constexpr uint16_t PICTURE_FRAME = WORK_BUFFER_3;  // what goes to the screen
constexpr uint16_t THIRD_FRAME = WORK_BUFFER_4;    // M's 256x255 frame, or the env frame

constexpr uint32_t FRAME_BYTES = 64'000;
constexpr uint16_t FRAME_ROWS = 200;
constexpr uint16_t BAND_TOP_ROW = 33;  // 33 black rows, the band, 47 black rows
constexpr uint16_t MIRROR_FRAME_SPANS = 16, MIRROR_FRAME_HEIGHT = 255;
constexpr uint16_t FRAME_SPANS = 20, FRAME_HEIGHT = 199;
constexpr uint32_t ENV_TEXTURE_FIRST_ROW = 68;
constexpr uint32_t BAND_MIDDLE_COLUMN = 32;  // the middle 256 of 320 columns

constexpr uint8_t CULL_AND_SORT = 0xFE;
constexpr uint16_t VIEW_DISTANCE = 500;
constexpr uint8_t SHADE_RANGE = 32;
constexpr uint16_t DEPTH_RANGE = 220;
constexpr uint8_t MAP_DIV = 100;
constexpr uint8_t ENV_MAP_MUL = 80;
constexpr uint8_t PLANAR_MAP_MUL = 70;
constexpr uint8_t M_ROT_Y = 0x86, M_ROT_Z = 0xAA;
constexpr uint8_t S_ROT_Y = 0x36, S_ROT_Z = 0xBE;
constexpr uint8_t WIPE_COLOUR = 0;

uint32_t linear(uint16_t paragraph) { return pc::Machine::paragraph_linear(paragraph); }
BufferPos at(uint16_t paragraph) { return {linear(paragraph), 0}; }

// The frame at `paragraph` as 33 black rows, the band, 47 black rows.
void build_picture_frame(pc::Machine& m, uint16_t paragraph) {
    clear_bytes(m, paragraph, FRAME_BYTES);
    m.flat_copy(linear(paragraph) + BAND_TOP_ROW * BAND_WIDTH, linear(BAND), BAND_BYTES);
}

// Pixels of `bytes` bytes from src over dst where src is not 0: a test and
// a store per pixel.
void lay_over(pc::Machine& m, uint32_t dst, uint32_t src, uint32_t bytes) {
    const auto from = m.ram(src, bytes);
    auto to = m.ram(dst, bytes);
    uint32_t i = 0;
    // Eight pixels a word where the two runs do not overlap: each non-zero
    // byte of src replaces dst's byte.
    if (from.size() == bytes && to.size() == bytes &&
        (from.data() + bytes <= to.data() || to.data() + bytes <= from.data())) {
        constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full, HIGH = 0x8080808080808080ull;
        for (; i + 8 <= bytes; i += 8) {
            uint64_t pixels, under;
            std::memcpy(&pixels, from.data() + i, 8);
            std::memcpy(&under, to.data() + i, 8);
            // Bit 7 of each byte: that byte of `pixels` is not zero (no carry
            // crosses a byte: 0x7F + 0x7F < 0x100).
            const uint64_t set = (((pixels & LOW7) + LOW7) | pixels) & HIGH;
            const uint64_t mask = (set >> 7) * 0xFF;
            const uint64_t merged = (pixels & mask) | (under & ~mask);
            std::memcpy(to.data() + i, &merged, 8);
        }
    }
    for (; i < bytes; ++i)
        if (from[i] != 0) to[i] = from[i];
    m.cpu_spend(m.costs().effect_row_cycles + uint64_t(bytes) * m.costs().effect_pixel_cycles);
}

struct Blocks {
    engine3d::TransformParams& tp;
    engine3d::RenderParams& rp;

    // Object M's paragraphs to object S's, and back.
    void to_shiny() { shift(SOURCE_SWITCH, DEST_SWITCH); }
    void to_mirrored() { shift(uint16_t(-SOURCE_SWITCH), uint16_t(-DEST_SWITCH)); }
    void shift(uint16_t source, uint16_t dest) {
        tp.set_source(uint16_t(tp.source() + source));
        rp.set_map_object(uint16_t(rp.map_object() + source));
        tp.set_dest(uint16_t(tp.dest() + dest));
        rp.set_object(uint16_t(rp.object() + dest));
    }
};

void set_angles(engine3d::TransformParams& tp, uint8_t x, uint8_t y, uint8_t z) {
    tp.set_rot_x_high(x);
    tp.set_rot_y_high(y);
    tp.set_rot_z_high(z);
}

struct ReflectionState {
    XmsBlock xms;
    uint32_t t = 0;
    int16_t m_y = 0, s_y = 0, s_scale = SHINY_START_SCALE;
};

// Object S at tick t: turned and placed, drawn once environment-mapped
// (through `env_texture`) into `env_frame` and once planar-textured into
// `planar_frame`; the mix of the two is its shine.
void draw_shiny(pc::Machine& m, Blocks& b, const ReflectionState& st, uint32_t t, uint16_t env_frame,
                uint16_t env_texture, uint16_t planar_frame) {
    set_angles(b.tp, uint8_t(t), uint8_t(t + S_ROT_Y), uint8_t(t + S_ROT_Z));
    b.tp.set_scale(st.s_scale);
    b.tp.set_centre_x(SHINY_CENTRE_X);
    b.tp.set_centre_y(st.s_y);
    engine3d::transform_object(m, b.tp.linear());
    b.rp.set_flags(engine3d::RF_ENV_UV);
    b.rp.set_frame(env_frame);
    b.rp.set_texture(env_texture);
    b.rp.set_map_mul(ENV_MAP_MUL);
    b.rp.set_frame_width(FRAME_SPANS);
    b.rp.set_frame_height(FRAME_HEIGHT);
    engine3d::render_object(m, b.rp.linear());
    b.rp.set_flags(engine3d::RF_PLANAR_UV);
    b.rp.set_frame(planar_frame);
    b.rp.set_texture(TEXTURE);
    b.rp.set_map_mul(PLANAR_MAP_MUL);
    engine3d::render_object(m, b.rp.linear());
}

void first_scene(Demo& demo, ReflectionState& st, Blocks& b) {
    pc::Machine& m = demo.m;
    const uint32_t table = st.xms.linear_base + XMS_MIX_TABLE;
    while ((st.t = music_get_ticks(m, demo.music)) < REFLECT_SCENE1_END) {
        const uint32_t t = st.t;
        if (t <= REFLECT_FADE_TICKS) {
            const uint16_t factor = uint16_t(8 * t);
            set_palette_blend(m, demo.video, BLACK_PALETTE, REFLECTION_PALETTE, factor);
            part_event(demo, "palette", factor);
        }
        st.m_y = mirrored_centre_y(t);
        st.s_y = shiny_centre_y_first_scene(t);

        // Object M into its 256x255 frame, depth-shaded.
        clear_bytes(m, THIRD_FRAME, WORK_BUFFER_BYTES);
        const uint32_t s = music_get_ticks(m, demo.music);
        set_angles(b.tp, uint8_t(s), uint8_t(s + M_ROT_Y), uint8_t(s + M_ROT_Z));
        b.tp.set_scale(MIRRORED_SCALE);
        b.tp.set_centre_x(MIRRORED_CENTRE_X);
        b.tp.set_centre_y(st.m_y);
        engine3d::transform_object(m, b.tp.linear());
        b.rp.set_flags(engine3d::RF_DEPTH_SHADE);
        b.rp.set_frame(THIRD_FRAME);
        b.rp.set_frame_width(MIRROR_FRAME_SPANS);
        b.rp.set_frame_height(MIRROR_FRAME_HEIGHT);
        engine3d::render_object(m, b.rp.linear());

        build_picture_frame(m, PICTURE_FRAME);
        build_picture_frame(m, SECOND_FRAME);

        // Object S: M's fresh frame as its environment, then the texture page.
        b.to_shiny();
        draw_shiny(m, b, st, t, PICTURE_FRAME, THIRD_FRAME, SECOND_FRAME);
        b.to_mirrored();

        const RowBand mix = reflection_mix_rows(t);
        const uint16_t offset = uint16_t(mix.first * BAND_WIDTH);
        blend_rows_by_table(m, {linear(SECOND_FRAME), offset}, {linear(PICTURE_FRAME), offset},
                            {linear(PICTURE_FRAME), offset}, table, mix.rows);

        lay_squeezed_frame(m, linear(THIRD_FRAME), linear(PICTURE_FRAME));
        m.write_block(VGA_WINDOW_LINEAR, m.buffer(PICTURE_FRAME).first(FRAME_BYTES));
        frame_drawn(demo, {{"scene", 1},
                           {"t", int32_t(t)},
                           {"s", int32_t(s)},
                           {"m_y", st.m_y},
                           {"s_y", st.s_y},
                           {"s_scale", st.s_scale},
                           {"mix_first", mix.first},
                           {"mix_rows", mix.rows},
                           {"sprite", 0},
                           {"wipe", -1}});
    }
}

void second_scene(Demo& demo, ReflectionState& st, Blocks& b) {
    pc::Machine& m = demo.m;
    const uint32_t table = st.xms.linear_base + XMS_MIX_TABLE;
    b.to_shiny();
    while ((st.t = music_get_ticks(m, demo.music)) < REFLECT_SCENE2_END) {
        const uint32_t t = st.t;
        shiny_pose_second_scene(t, st.s_y, st.s_scale);

        clear_bytes(m, PICTURE_FRAME, FRAME_BYTES);
        clear_bytes(m, THIRD_FRAME, FRAME_BYTES);
        clear_bytes(m, SECOND_FRAME, FRAME_BYTES);

        // The band's middle 256 columns as rows 68..187 of the environment.
        for (uint32_t row = 0; row < BAND_ROWS; ++row)
            m.flat_copy(linear(SECOND_FRAME) + (ENV_TEXTURE_FIRST_ROW + row) * 256,
                        linear(BAND) + row * BAND_WIDTH + BAND_MIDDLE_COLUMN, 256);

        draw_shiny(m, b, st, t, THIRD_FRAME, SECOND_FRAME, PICTURE_FRAME);

        blend_rows_by_table(m, at(THIRD_FRAME), at(PICTURE_FRAME), at(PICTURE_FRAME), table, FRAME_ROWS);
        lay_over(m, linear(PICTURE_FRAME) + BAND_TOP_ROW * BAND_WIDTH, linear(BAND), BAND_BYTES);

        int32_t wipe = -1;
        if (t >= REFLECT_WIPE_FIRST) {
            wipe = int32_t(t - REFLECT_WIPE_FIRST);
            stripe_wipe_in(m, WIPE_COLOUR, uint8_t(wipe), linear(PICTURE_FRAME));
        }
        const bool sprite = t >= REFLECT_SPRITE_FIRST && t <= REFLECT_SPRITE_LAST;
        if (sprite) draw_overlay_sprite(m, demo.sprite, linear(PICTURE_FRAME));
        m.write_block(VGA_WINDOW_LINEAR, m.buffer(PICTURE_FRAME).first(FRAME_BYTES));
        frame_drawn(demo, {{"scene", 2},
                           {"t", int32_t(t)},
                           {"s_y", st.s_y},
                           {"s_scale", st.s_scale},
                           {"mix_first", 0},
                           {"mix_rows", FRAME_ROWS},
                           {"sprite", sprite},
                           {"wipe", wipe}});
    }
    b.to_mirrored();
}

}  // namespace

RowBand reflection_mix_rows(uint32_t t) {
    if (t >= REFLECT_MIX_BAND_FIRST && t < REFLECT_HOLD_END) return {20, 160};
    return {0, FRAME_ROWS};
}

int16_t mirrored_centre_y(uint32_t t) {
    if (t < REFLECT_RISE_END) return -128;
    if (t <= REFLECT_HOLD_END) return int16_t(int32_t(t) - 280);
    return 400;
}

int16_t shiny_centre_y_first_scene(uint32_t t) {
    if (t < REFLECT_RISE_END) return int16_t(280 - int32_t(t));
    if (t <= REFLECT_HOLD_END) return 100;
    return int16_t(100 - (int32_t(t) - int32_t(REFLECT_HOLD_END)));
}

void shiny_pose_second_scene(uint32_t t, int16_t& centre_y, int16_t& scale) {
    if (t <= REFLECT_DESCENT_END) {
        centre_y = int16_t(int32_t(t) - 768);
        scale = int16_t(int32_t(t) - int32_t(REFLECT_SCENE1_END) + SHINY_START_SCALE);
    }
    if (t >= REFLECT_SINK_FIRST) centre_y = int16_t(100 + 2 * (int32_t(t) - int32_t(REFLECT_SINK_FIRST)));
}

void lay_squeezed_frame(pc::Machine& m, uint32_t frame, uint32_t picture) {
    for (uint32_t g = 0; g < 64; ++g)
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t src_row = 4 * g + k;
            if (src_row >= MIRROR_FRAME_HEIGHT) continue;
            lay_over(m, picture + (3 * g + k) * BAND_WIDTH + BAND_MIDDLE_COLUMN, frame + src_row * 256, 256);
        }
}

void run_reflection_part(Demo& demo) {
    pc::Machine& m = demo.m;
    ReflectionState st;
    st.xms = demo.driver.xms;

    set_mode_13h(m);
    set_palette(m, REFLECTION_PALETTE);
    load_entry(m, demo.archive, Entry::reflection_mirrored_object, paragraph_segment(MIRRORED_OBJECT), 0);
    load_entry(m, demo.archive, Entry::reflection_shiny_object, paragraph_segment(SHINY_OBJECT), 0);
    load_entry(m, demo.archive, Entry::reflection_texture, paragraph_segment(TEXTURE), 0);
    load_entry(m, demo.archive, Entry::reflection_band, paragraph_segment(BAND), 0);
    store_mix_table(m, demo.archive, Entry::reflection_mix_table, SECOND_FRAME, st.xms.linear_base);

    const uint32_t block = linear(REFLECTION_PARAMS_PARAGRAPH);
    engine3d::clear_param_blocks(m, block);
    engine3d::TransformParams tp(m, block);
    engine3d::RenderParams rp(m, tp.render_params_linear());
    tp.set_flags(CULL_AND_SORT);
    tp.set_offset(0, 0, 0);
    tp.set_light(0, 0, 0);
    tp.set_view_distance(VIEW_DISTANCE);
    tp.set_source(MIRRORED_OBJECT);
    tp.set_dest(MIRRORED_TRANSFORMED);
    rp.set_map_object(MIRRORED_OBJECT);
    rp.set_object(MIRRORED_TRANSFORMED);
    rp.set_shade_range(SHADE_RANGE);
    rp.set_colour_base(REFLECTION_DEPTH_FIRST);
    rp.set_depth_range(DEPTH_RANGE);
    rp.set_map_div(MAP_DIV);
    music_set_ticks(m, demo.music, 0);

    Blocks b{tp, rp};
    first_scene(demo, st, b);
    second_scene(demo, st, b);
}

}  // namespace sg
