// The two parameter blocks a 3D part keeps in its own data in the PC's
// memory: a 33-byte TransformParams, directly followed by its RenderParams
// (23 bytes, 29 with RF_FIXED_UV). Both are read and written field by field,
// little-endian, through the views below; a view is a linear address and the
// Machine, so it holds no copy of the block.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace sg::engine3d {

// ---- TransformParams ----------------------------------------------------------
constexpr uint32_t TP_FLAGS = 0;           // byte
constexpr uint32_t TP_ROT_Z = 1;           // third rotation, mixes x and y
constexpr uint32_t TP_ROT_Y = 3;           // first rotation, mixes x and z
constexpr uint32_t TP_ROT_X = 5;           // second rotation, mixes y and z
constexpr uint32_t TP_LIGHT_X = 7;         // light vector of TF_SHADE_FACES
constexpr uint32_t TP_LIGHT_Y = 9;
constexpr uint32_t TP_LIGHT_Z = 11;
constexpr uint32_t TP_OFFSET_X = 13;       // added to every vertex before rotation
constexpr uint32_t TP_OFFSET_Y = 15;
constexpr uint32_t TP_OFFSET_Z = 17;
constexpr uint32_t TP_CENTRE_X = 19;       // screen position of the projection centre
constexpr uint32_t TP_CENTRE_Y = 21;
constexpr uint32_t TP_SCALE = 23;
constexpr uint32_t TP_RESERVED = 25;
constexpr uint32_t TP_SOURCE = 27;         // paragraph of the source Object3D
constexpr uint32_t TP_DEST = 29;           // paragraph of the transformed copy
constexpr uint32_t TP_VIEW_DISTANCE = 31;  // object units; 0 = eye at the rotation centre
constexpr uint32_t TRANSFORM_PARAMS_BYTES = 33;

constexpr uint8_t TF_SHADE_FACES = 0x01;
constexpr uint8_t TF_SORT_FACES = 0x02;
constexpr uint8_t TF_CULL_BACKFACES = 0x04;
constexpr uint8_t TF_UNREAD_BITS = 0xF8;  // bits 3..7: the transform never reads them
// What the parts pass: every bit but the shading, or also without the sort
// (the flight, whose map object has no hidden faces to order).
constexpr uint8_t TF_CULL_AND_SORT = TF_UNREAD_BITS | TF_CULL_BACKFACES | TF_SORT_FACES;
constexpr uint8_t TF_CULL_ONLY = TF_UNREAD_BITS | TF_CULL_BACKFACES;
static_assert(TF_CULL_AND_SORT == 0xFE && TF_CULL_ONLY == 0xFC);

// The eye's distance behind the rotation centre in every part that gives
// one (object units).
constexpr uint16_t PART_VIEW_DISTANCE = 500;

// ---- RenderParams -------------------------------------------------------------
constexpr uint32_t RP_FLAGS = 0;          // byte, RF_* bits
constexpr uint32_t RP_FRAME = 1;          // paragraph of the destination frame
constexpr uint32_t RP_TEXTURE = 3;        // paragraph of a 256x256 texture page
constexpr uint32_t RP_MAP_OBJECT = 5;     // paragraph of the RF_PLANAR_UV object
constexpr uint32_t RP_OBJECT = 7;         // paragraph of the transformed object
constexpr uint32_t RP_SHADE_RANGE = 9;    // byte; half of it scales the shades
constexpr uint32_t RP_MAP_DIV = 11;       // byte, divisor of the texture zoom
constexpr uint32_t RP_MAP_MUL = 12;       // byte, multiplier of the texture zoom
constexpr uint32_t RP_COLOUR_BASE = 13;   // byte added to every corner shade
constexpr uint32_t RP_SHADE_SHIFT = 15;   // byte, shift of the shade added to texels
constexpr uint32_t RP_DEPTH_RANGE = 17;   // word, depth over which the shade moves by half
constexpr uint32_t RP_FRAME_WIDTH = 19;   // word, pixels / 16 (= row pitch / 16), at most 20
constexpr uint32_t RP_FRAME_HEIGHT = 21;  // word, rows that may be drawn
constexpr uint32_t RP_FIXED_UV = 23;      // 6 bytes: u0 v0 u1 v1 u2 v2 (RF_FIXED_UV only)
constexpr uint32_t RENDER_PARAMS_BYTES = 23;
constexpr uint32_t RENDER_PARAMS_FIXED_UV_BYTES = 29;

// RP_FRAME_WIDTH of a frame `width_pixels` wide (a multiple of 16).
constexpr uint16_t frame_width_spans(uint32_t width_pixels) { return uint16_t(width_pixels / 16); }

constexpr uint8_t RF_FIXED_UV = 0x01;
constexpr uint8_t RF_PLANAR_UV = 0x02;
constexpr uint8_t RF_ENV_UV = 0x04;
constexpr uint8_t RF_DEPTH_SHADE = 0x08;
constexpr uint8_t RF_LIGHT_SHADE = 0x10;
constexpr uint8_t RF_RESERVED_LIGHT = 0x20;  // acts as RF_LIGHT_SHADE for the shades only
constexpr uint8_t RF_ENV_RAW = 0x40;
constexpr uint8_t RF_NEAR_REJECT = 0x80;

// Field access shared by both views.
class ParamBlock {
public:
    ParamBlock(pc::Machine& m, uint32_t linear) : m_(&m), at_(linear) {}
    uint32_t linear() const { return at_; }

protected:
    uint8_t byte(uint32_t off) const { return m_->read8(at_ + off); }
    uint16_t word(uint32_t off) const { return m_->read16(at_ + off); }
    void set_byte(uint32_t off, uint8_t v) { m_->write8(at_ + off, v); }
    void set_word(uint32_t off, uint16_t v) { m_->write16(at_ + off, v); }

private:
    pc::Machine* m_;
    uint32_t at_;
};

// Angles are 16-bit, 65,536 units per turn; the parts usually animate one by
// writing only its high byte (steps of 1/256 turn), hence the *_high setters.
class TransformParams : public ParamBlock {
public:
    using ParamBlock::ParamBlock;
    // The RenderParams kept directly behind this block.
    uint32_t render_params_linear() const { return linear() + TRANSFORM_PARAMS_BYTES; }

    uint8_t flags() const { return byte(TP_FLAGS); }
    uint16_t rot_z() const { return word(TP_ROT_Z); }
    uint16_t rot_y() const { return word(TP_ROT_Y); }
    uint16_t rot_x() const { return word(TP_ROT_X); }
    int16_t light_x() const { return int16_t(word(TP_LIGHT_X)); }
    int16_t light_y() const { return int16_t(word(TP_LIGHT_Y)); }
    int16_t light_z() const { return int16_t(word(TP_LIGHT_Z)); }
    int16_t offset_x() const { return int16_t(word(TP_OFFSET_X)); }
    int16_t offset_y() const { return int16_t(word(TP_OFFSET_Y)); }
    int16_t offset_z() const { return int16_t(word(TP_OFFSET_Z)); }
    int16_t centre_x() const { return int16_t(word(TP_CENTRE_X)); }
    int16_t centre_y() const { return int16_t(word(TP_CENTRE_Y)); }
    int16_t scale() const { return int16_t(word(TP_SCALE)); }
    uint16_t source() const { return word(TP_SOURCE); }
    uint16_t dest() const { return word(TP_DEST); }
    uint16_t view_distance() const { return word(TP_VIEW_DISTANCE); }

    void set_flags(uint8_t v) { set_byte(TP_FLAGS, v); }
    void set_rot_z(uint16_t v) { set_word(TP_ROT_Z, v); }
    void set_rot_y(uint16_t v) { set_word(TP_ROT_Y, v); }
    void set_rot_x(uint16_t v) { set_word(TP_ROT_X, v); }
    void set_rot_z_high(uint8_t v) { set_byte(TP_ROT_Z + 1, v); }
    void set_rot_y_high(uint8_t v) { set_byte(TP_ROT_Y + 1, v); }
    void set_rot_x_high(uint8_t v) { set_byte(TP_ROT_X + 1, v); }
    void set_light(int16_t x, int16_t y, int16_t z) {
        set_word(TP_LIGHT_X, uint16_t(x));
        set_word(TP_LIGHT_Y, uint16_t(y));
        set_word(TP_LIGHT_Z, uint16_t(z));
    }
    void set_offset(int16_t x, int16_t y, int16_t z) {
        set_word(TP_OFFSET_X, uint16_t(x));
        set_word(TP_OFFSET_Y, uint16_t(y));
        set_word(TP_OFFSET_Z, uint16_t(z));
    }
    void set_centre_x(int16_t v) { set_word(TP_CENTRE_X, uint16_t(v)); }
    void set_centre_y(int16_t v) { set_word(TP_CENTRE_Y, uint16_t(v)); }
    void set_scale(int16_t v) { set_word(TP_SCALE, uint16_t(v)); }
    void set_source(uint16_t paragraph) { set_word(TP_SOURCE, paragraph); }
    void set_dest(uint16_t paragraph) { set_word(TP_DEST, paragraph); }
    void set_view_distance(uint16_t v) { set_word(TP_VIEW_DISTANCE, v); }
};

class RenderParams : public ParamBlock {
public:
    using ParamBlock::ParamBlock;

    uint8_t flags() const { return byte(RP_FLAGS); }
    uint16_t frame() const { return word(RP_FRAME); }
    uint16_t texture() const { return word(RP_TEXTURE); }
    uint16_t map_object() const { return word(RP_MAP_OBJECT); }
    uint16_t object() const { return word(RP_OBJECT); }
    uint8_t shade_range() const { return byte(RP_SHADE_RANGE); }
    uint8_t map_div() const { return byte(RP_MAP_DIV); }
    uint8_t map_mul() const { return byte(RP_MAP_MUL); }
    uint8_t colour_base() const { return byte(RP_COLOUR_BASE); }
    uint8_t shade_shift() const { return byte(RP_SHADE_SHIFT); }
    uint16_t depth_range() const { return word(RP_DEPTH_RANGE); }
    uint16_t frame_width() const { return word(RP_FRAME_WIDTH); }
    uint16_t frame_height() const { return word(RP_FRAME_HEIGHT); }
    // Byte i of the fixed coordinates: u0, v0, u1, v1, u2, v2.
    uint8_t fixed_uv(int i) const { return byte(RP_FIXED_UV + uint32_t(i)); }

    void set_flags(uint8_t v) { set_byte(RP_FLAGS, v); }
    void set_frame(uint16_t paragraph) { set_word(RP_FRAME, paragraph); }
    void set_texture(uint16_t paragraph) { set_word(RP_TEXTURE, paragraph); }
    void set_map_object(uint16_t paragraph) { set_word(RP_MAP_OBJECT, paragraph); }
    void set_object(uint16_t paragraph) { set_word(RP_OBJECT, paragraph); }
    void set_shade_range(uint8_t v) { set_byte(RP_SHADE_RANGE, v); }
    void set_map_div(uint8_t v) { set_byte(RP_MAP_DIV, v); }
    void set_map_mul(uint8_t v) { set_byte(RP_MAP_MUL, v); }
    void set_colour_base(uint8_t v) { set_byte(RP_COLOUR_BASE, v); }
    void set_shade_shift(uint8_t v) { set_byte(RP_SHADE_SHIFT, v); }
    void set_depth_range(uint16_t v) { set_word(RP_DEPTH_RANGE, v); }
    void set_frame_width(uint16_t v) { set_word(RP_FRAME_WIDTH, v); }
    void set_frame_height(uint16_t v) { set_word(RP_FRAME_HEIGHT, v); }
    void set_fixed_uv(int i, uint8_t v) { set_byte(RP_FIXED_UV + uint32_t(i), v); }
};

// A part's TransformParams and the RenderParams behind it, all fields 0,
// before the part sets the ones it uses.
inline void clear_param_blocks(pc::Machine& m, uint32_t linear) {
    for (uint32_t i = 0; i < TRANSFORM_PARAMS_BYTES + RENDER_PARAMS_BYTES; ++i) m.write8(linear + i, 0);
}

}  // namespace sg::engine3d
