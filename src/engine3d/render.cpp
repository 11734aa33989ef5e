// render_object and its per-vertex passes: for every face of a transformed
// object, in list order (far to near after the depth sort), the corner
// texture coordinates and shades its RenderParams ask for, then one filler.
#include <algorithm>
#include <cstdlib>

#include "engine3d/engine3d.h"
#include "engine3d/step_divider.h"

namespace sg::engine3d {
namespace {

// The zoom divisors are bytes of the block; a zero one counts as 1 rather
// than faulting the divide.
int32_t nonzero(int32_t divisor) { return divisor == 0 ? 1 : divisor; }

// The projected normal of vertex i: n = (sx - 160, sy - 100, sz) of vertex
// record vertex_count / 2 + i, 16-bit.
struct Normal {
    int32_t x, y, z;
};
Normal projected_normal(const ObjectView& o, uint32_t i) {
    const uint32_t at = uint32_t(o.vertex_count() / 2) + i;
    return {int16_t(o.x(at) - NORMAL_CENTRE_X), int16_t(o.y(at) - NORMAL_CENTRE_Y), o.z(at)};
}
uint32_t normal_length(const Normal& n) {
    return isqrt(uint32_t(n.x * n.x) + uint32_t(n.y * n.y) + uint32_t(n.z * n.z));
}

// One environment coordinate from a normal component and the normal's depth:
// about 128 + 256 a / (60 - nz), clamped to the page.
uint8_t env_coordinate(int32_t a, int32_t nz) {
    const int32_t t = int16_t(60 - nz);
    if (t <= 0) return a < 0 ? 0 : 255;
    const int32_t q = 64 * a / t;
    const int32_t e = int16_t(uint16_t(uint32_t(4 * q + 128)));
    return uint8_t(e < 0 ? 0 : e > 255 ? 255 : e);
}

void write_aux(ObjectView& o, uint32_t vertex, uint16_t aux) {
    put_word(o.bytes(), uint16_t(o.vertex_at(vertex) + VERTEX_AUX), aux);
}

}  // namespace

void light_vertices(pc::Machine& m, uint16_t object) {
    ObjectView o(m.buffer(object));
    const uint32_t half = o.vertex_count() / 2u;
    for (uint32_t i = 0; i < half; ++i) {
        const Normal n = projected_normal(o, i);
        const uint32_t length = normal_length(n);
        const int32_t d = n.y * VERTEX_LIGHT_Y + n.z * VERTEX_LIGHT_Z;
        const int64_t w = length == 0 ? 0 : int64_t(d) * 65536 / int64_t(length * VERTEX_LIGHT_LENGTH);
        write_aux(o, i, w < 0 ? 8 : uint16_t(w / 160 + 8));
    }
    m.cpu_spend(uint64_t(half) * m.costs().normal_vertex_cycles);
}

void env_map_vertices(pc::Machine& m, uint16_t object) {
    ObjectView o(m.buffer(object));
    const uint32_t half = o.vertex_count() / 2u;
    for (uint32_t i = 0; i < half; ++i) {
        const Normal n = projected_normal(o, i);
        write_aux(o, i, uint16_t(env_coordinate(n.x, n.z) | (env_coordinate(n.y, n.z) << 8)));
    }
    m.cpu_spend(uint64_t(half) * m.costs().normal_vertex_cycles);
}

uint8_t zoom_about_centre(uint8_t m, uint8_t map_mul, uint8_t map_div) {
    const int32_t div = nonzero(map_div);
    if (m <= 128) return uint8_t(128 - (128 - m) * map_mul / div);
    return uint8_t(127 + (m - 127) * map_mul / div);
}

uint8_t depth_to_shade(int16_t z, uint8_t shade_range, uint16_t depth_range) {
    const uint32_t half = shade_range >> 1;
    const uint32_t q = uint32_t(std::abs(int32_t(z))) * half / uint32_t(nonzero(depth_range));
    return uint8_t(z >= 0 ? half + q : half - q);
}

void render_object(pc::Machine& m, uint32_t params_linear) {
    const RenderParams rp(m, params_linear);
    const uint8_t flags = rp.flags();
    const uint16_t object = rp.object();

    if (flags & (RF_LIGHT_SHADE | RF_RESERVED_LIGHT)) light_vertices(m, object);
    if (flags & RF_ENV_UV) env_map_vertices(m, object);

    FaceRecord face;
    face.frame = rp.frame();
    face.texture = rp.texture();
    face.frame_width = rp.frame_width();
    face.frame_height = rp.frame_height();
    const bool shaded = flags & (RF_DEPTH_SHADE | RF_LIGHT_SHADE | RF_RESERVED_LIGHT);
    face.shade_control = uint8_t(rp.shade_shift() | (shaded ? SHADE_TEXELS : 0));
    if (flags & RF_FIXED_UV) {
        for (int k = 0; k < 3; ++k) {
            face.corner[k].u = rp.fixed_uv(2 * k);
            face.corner[k].v = rp.fixed_uv(2 * k + 1);
        }
    }
    const bool textured = flags & (RF_FIXED_UV | RF_PLANAR_UV | RF_ENV_UV);
    const bool gouraud = !textured && (flags & (RF_DEPTH_SHADE | RF_LIGHT_SHADE));

    const uint8_t map_mul = rp.map_mul();
    const int32_t map_div = nonzero(rp.map_div());
    const uint8_t shade_range = rp.shade_range();
    const uint32_t half = shade_range >> 1;
    const uint8_t colour_base = rp.colour_base();
    const uint16_t depth_range = rp.depth_range();

    const ObjectView o(m.buffer(object));
    const ObjectView map(m.buffer(rp.map_object()));
    const uint32_t visible = std::min<uint32_t>(o.visible_count(), MAX_FACE_RECORDS);
    const StepDivider zoom(map_div);
    for (uint32_t f = 0; f < visible; ++f) {
        // Both objects' counts are read face by face: a frame laid over an
        // object (broken blocks) changes them between faces.
        const uint16_t face_count = o.face_count();
        const uint64_t corners = o.face_record(f);
        int16_t sz[3];
        uint16_t aux[3], corner[3];
        for (int k = 0; k < 3; ++k) {
            corner[k] = record_word(corners, uint16_t(FACE_CORNER0 + 2 * k));
            const uint64_t v = o.vertex_record(face_count, corner[k]);
            face.corner[k].x = int16_t(record_word(v, VERTEX_X));
            face.corner[k].y = int16_t(record_word(v, VERTEX_Y));
            sz[k] = int16_t(record_word(v, VERTEX_Z));
            aux[k] = record_word(v, VERTEX_AUX);
        }
        if ((flags & RF_NEAR_REJECT) && sz[0] >= -5 && sz[1] >= -5 && sz[2] >= -5) continue;
        const uint16_t map_face_count = (flags & RF_PLANAR_UV) ? map.face_count() : 0;
        for (int k = 0; k < 3; ++k) {
            FaceCorner& c = face.corner[k];
            if (flags & RF_PLANAR_UV) {
                const uint64_t at_map = map.vertex_record(map_face_count, corner[k]);
                c.u = uint8_t(zoom.divide(int16_t(record_word(at_map, VERTEX_X)) * map_mul) + 127);
                c.v = uint8_t(zoom.divide(int16_t(record_word(at_map, VERTEX_Z)) * map_mul) + 127);
            }
            if (flags & RF_ENV_UV) {
                if (flags & RF_ENV_RAW) {
                    c.u = uint8_t(aux[k] >> 8);
                    c.v = uint8_t(aux[k]);
                } else {
                    const uint16_t b = uint16_t(-aux[k]);
                    c.u = zoom_about_centre(uint8_t(b), map_mul, uint8_t(map_div));
                    c.v = zoom_about_centre(uint8_t(b >> 8), map_mul, uint8_t(map_div));
                }
            }
            if (flags & RF_DEPTH_SHADE) c.shade = uint8_t(depth_to_shade(sz[k], shade_range, depth_range) + colour_base);
            if (flags & (RF_LIGHT_SHADE | RF_RESERVED_LIGHT))
                c.shade = uint8_t((uint16_t(aux[k] * half) >> 8) + colour_base);
        }
        if (textured) fill_textured_triangle(m, face);
        else if (gouraud) fill_gouraud_triangle(m, face);
    }
    m.cpu_spend(uint64_t(visible) * m.costs().render_face_cycles);
}

}  // namespace sg::engine3d
