// transform_object: the rotation, projection, back-face cull, depth sort and
// face shades that turn a source Object3D into its screen-space copy.
//
// Arithmetic is 32-bit and wraps as the 386's registers do (computed here in
// unsigned types, so no overflow is undefined on the host); the products
// that must not wrap are formed in 64 bits. After the second rotation values
// carry FRAC_BITS_ROTATED = 20 fractional bits (two sines of amplitude 1023,
// one factor 1024).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine3d/engine3d.h"

namespace sg::engine3d {
namespace {

int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

struct Rotation {
    int32_t sin_y, cos_y, sin_x, cos_x, sin_z, cos_z;
};

struct Projection {
    int64_t scale;
    int32_t centre_x, centre_y;
    int32_t eye_distance;  // view_distance << 20, wrapped to 32 bits
    bool eye_at_origin;
};

struct ScreenPoint {
    int16_t sx, sy, sz;
};

ScreenPoint project_vertex(int16_t x, int16_t y, int16_t z, int16_t ox, int16_t oy, int16_t oz,
                           const Rotation& r, const Projection& p) {
    const int32_t px = int16_t(x + ox);
    const int32_t py = int16_t(y + oy);
    const int32_t pz = int16_t(z + oz);
    // About the vertical axis; products of a 16-bit value and a sine never wrap.
    const int32_t x1 = px * r.cos_y - pz * r.sin_y;
    const int32_t z1 = pz * r.cos_y + px * r.sin_y;
    // About the horizontal axis; from here 20 fractional bits.
    const int32_t y2 = wrap_sub(wrap_mul(1024 * py, r.cos_x), wrap_mul(z1, r.sin_x));
    const int32_t z2 = wrap_add(wrap_mul(z1, r.cos_x), wrap_mul(1024 * py, r.sin_x));
    // About the viewing axis; y2 already has 20 fractional bits, so its
    // products are taken in 64 bits and brought back by >> 10.
    const int32_t x3 = wrap_sub(wrap_mul(x1, r.cos_z), int32_t((int64_t(y2) * r.sin_z) >> 10));
    const int32_t y3 = wrap_add(wrap_mul(x1, r.sin_z), int32_t((int64_t(y2) * r.cos_z) >> 10));

    // The eye distance; the clamp is the only near-plane handling. Dy
    // stretches the picture vertically by 1.2 for the 320x200 screen.
    const int32_t d = std::max(wrap_sub(p.eye_distance, z2), NEAR_DISTANCE);
    const int64_t dy = int64_t(12) * d / 10;

    ScreenPoint s;
    s.sx = int16_t(uint16_t(int32_t(divide_towards_zero(p.scale * x3, d)) + p.centre_x));
    s.sy = int16_t(uint16_t(int32_t(divide_towards_zero(p.scale * y3, dy)) + p.centre_y));
    s.sz = p.eye_at_origin ? int16_t(uint16_t(uint32_t(z2 >> FRAC_BITS_ROTATED)))
                           : int16_t(uint16_t(uint32_t(int32_t(divide_towards_zero(p.scale * z2, d)))));
    return s;
}

int16_t record_tag(uint64_t r) { return int16_t(record_word(r, FACE_TAG)); }

// Shell sort of the n face records of `dst` by signed tag, ascending, in
// place: gaps (n - 1) / 2 (at least 1), halved down to 1; each chain
// insertion-sorted, so equal tags keep their order. Returns the comparisons.
// The records lie whole at 16 .. 16 + 8n (n <= MAX_FACE_RECORDS), so they
// are sorted as host words and written back once: tags and moves as in
// place, without the 16-bit offsets.
uint64_t shell_sort_faces(std::span<uint8_t, 65536> dst, uint32_t n) {
    static_assert(OBJ_HEADER_BYTES + FACE_RECORD_BYTES * MAX_FACE_RECORDS <= 65536);
    std::vector<uint64_t> r(n);
    std::memcpy(r.data(), dst.data() + face_offset(0), FACE_RECORD_BYTES * size_t(n));
    uint64_t compares = 0;
    for (uint32_t gap = std::max<uint32_t>(1, (n - 1) / 2);; gap /= 2) {
        for (uint32_t j = gap; j < n; ++j) {
            const uint64_t lifted = r[j];
            const int16_t key = record_tag(lifted);
            uint32_t i = j;
            while (i >= gap) {
                ++compares;
                const uint64_t before = r[i - gap];
                if (record_tag(before) <= key) break;
                r[i] = before;
                i -= gap;
            }
            r[i] = lifted;
        }
        if (gap == 1) break;
    }
    std::memcpy(dst.data() + face_offset(0), r.data(), FACE_RECORD_BYTES * size_t(n));
    return compares;
}

// Face shade 1..60 from the angle between the light and the screen-space
// normal of the face: 1 when facing away or degenerate.
uint16_t face_shade(std::span<const uint8_t, 65536> dst, uint16_t face_count, uint32_t face,
                    const int32_t light[3], uint32_t light_length) {
    int16_t c[3][3];
    for (int k = 0; k < 3; ++k) {
        const uint16_t corner = get_word(dst, uint16_t(face_offset(face) + 2 * k));
        const uint16_t at = vertex_offset(face_count, corner);
        c[k][0] = get_signed(dst, uint16_t(at + VERTEX_X));
        c[k][1] = get_signed(dst, uint16_t(at + VERTEX_Y));
        c[k][2] = get_signed(dst, uint16_t(at + VERTEX_Z));
    }
    int32_t a[3], b[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = int16_t(c[1][i] - c[0][i]);
        b[i] = int16_t(c[2][i] - c[0][i]);
    }
    const int32_t n[3] = {wrap_sub(a[1] * b[2], a[2] * b[1]), wrap_sub(a[2] * b[0], a[0] * b[2]),
                          wrap_sub(a[0] * b[1], a[1] * b[0])};
    uint32_t sum = 0;
    for (int i = 0; i < 3; ++i) sum += uint32_t(n[i]) * uint32_t(n[i]);
    const uint32_t divisor = isqrt(sum) * light_length;  // both below 65,536
    if (divisor == 0) return 1;
    int32_t dot = 0;
    for (int i = 0; i < 3; ++i) dot = wrap_add(dot, wrap_mul(light[i], n[i]));
    const int64_t w = divide_towards_zero(int64_t(dot) * 65536, int64_t(divisor));
    return w < 0 ? 1 : uint16_t(w / 1100 + 1);
}

}  // namespace

// n and d are exact as doubles, and the rounded quotient is off from n / d
// by at most (n / d) 2^-53, less than the 1 / d that separates a quotient
// that is not whole from the next integer: truncating it is exact. Several
// times faster on the host than a 64-bit integer division, and the
// projection makes three a vertex.
int64_t divide_towards_zero(int64_t n, int64_t d) { return int64_t(double(n) / double(d)); }

uint32_t isqrt(uint32_t s) {
    // A double holds s exactly and its correctly rounded root is within one
    // of the floor; the two tests settle it (the root is at most 65,535, so
    // (r + 1)^2 fits in 64 bits).
    auto r = uint64_t(std::sqrt(double(s)));
    while (r * r > s) --r;
    while ((r + 1) * (r + 1) <= s) ++r;
    return uint32_t(r);
}

void transform_object(pc::Machine& m, uint32_t params_linear) {
    const TransformParams tp(m, params_linear);
    const uint8_t flags = tp.flags();
    const std::span<uint8_t, 65536> src = m.buffer(tp.source());
    const std::span<uint8_t, 65536> dst = m.buffer(tp.dest());

    uint8_t header[OBJ_HEADER_BYTES];
    std::memcpy(header, src.data(), OBJ_HEADER_BYTES);
    std::memcpy(dst.data(), header, OBJ_HEADER_BYTES);
    const uint16_t face_count = get_word(dst, OBJ_FACE_COUNT);
    const uint16_t vertex_count = get_word(dst, OBJ_VERTEX_COUNT);

    const int32_t light[3] = {tp.light_x(), tp.light_y(), tp.light_z()};
    uint32_t light_length = 0;
    if (flags & TF_SHADE_FACES) {
        uint32_t sum = 0;
        for (int32_t l : light) sum += uint32_t(l * l);
        light_length = isqrt(sum);
    }

    const Rotation r{sin_of(tp.rot_y()), cos_of(tp.rot_y()), sin_of(tp.rot_x()),
                     cos_of(tp.rot_x()), sin_of(tp.rot_z()), cos_of(tp.rot_z())};
    const uint16_t view_distance = tp.view_distance();
    const Projection p{tp.scale(), tp.centre_x(), tp.centre_y(),
                       int32_t(uint32_t(view_distance) << FRAC_BITS_ROTATED), view_distance == 0};
    const int16_t ox = tp.offset_x(), oy = tp.offset_y(), oz = tp.offset_z();

    constexpr uint64_t AUX_BITS = uint64_t(0xFFFF) << (8 * VERTEX_AUX);
    for (uint32_t j = 0; j < vertex_count; ++j) {
        const uint16_t at = vertex_offset(face_count, j);
        const uint64_t v = get_record(src, at);
        const ScreenPoint s = project_vertex(int16_t(record_word(v, VERTEX_X)), int16_t(record_word(v, VERTEX_Y)),
                                             int16_t(record_word(v, VERTEX_Z)), ox, oy, oz, r, p);
        const uint64_t screen = uint64_t(uint16_t(s.sx)) << (8 * VERTEX_X) |
                                uint64_t(uint16_t(s.sy)) << (8 * VERTEX_Y) | uint64_t(uint16_t(s.sz)) << (8 * VERTEX_Z);
        put_record(dst, at, (get_record(dst, at) & AUX_BITS) | screen);
    }

    // Face list: keep the faces whose corners run counter-clockwise on the
    // screen (y downwards); degenerate faces stay.
    uint32_t n = 0;
    for (uint32_t f = 0; f < face_count && n < MAX_FACE_RECORDS; ++f) {
        const uint64_t face = get_record(src, face_offset(f));
        if (flags & TF_CULL_BACKFACES) {
            int16_t x[3], y[3];
            for (int k = 0; k < 3; ++k) {
                const uint64_t v = get_record(dst, vertex_offset(face_count, record_word(face, uint16_t(FACE_CORNER0 + 2 * k))));
                x[k] = int16_t(record_word(v, VERTEX_X));
                y[k] = int16_t(record_word(v, VERTEX_Y));
            }
            const int32_t turn = wrap_sub(int16_t(x[0] - x[1]) * int16_t(y[2] - y[1]),
                                          int16_t(x[2] - x[1]) * int16_t(y[0] - y[1]));
            if (turn < 0) continue;
        }
        put_record(dst, face_offset(n), face);
        ++n;
    }

    uint64_t compares = 0;
    if ((flags & TF_SORT_FACES) && n > 0) {
        for (uint32_t f = 0; f < n; ++f) {
            const uint16_t at = face_offset(f);
            const uint64_t face = get_record(dst, at);
            uint16_t key = 0;
            for (int k = 0; k < 3; ++k) {
                const uint16_t corner = record_word(face, uint16_t(FACE_CORNER0 + 2 * k));
                key = uint16_t(key + record_word(get_record(dst, vertex_offset(face_count, corner)), VERTEX_Z));
            }
            put_word(dst, uint16_t(at + FACE_TAG), key);
        }
        compares = shell_sort_faces(dst, n);
    }

    if (flags & TF_SHADE_FACES) {
        for (uint32_t f = 0; f < n; ++f)
            put_word(dst, uint16_t(face_offset(f) + FACE_TAG), face_shade(dst, face_count, f, light, light_length));
    }

    put_word(dst, OBJ_VISIBLE_COUNT, uint16_t(n));

    const pc::CostTable& c = m.costs();
    m.cpu_spend(uint64_t(vertex_count) * c.transform_vertex_cycles + uint64_t(face_count) * c.face_setup_cycles +
                compares * c.sort_compare_cycles);
}

}  // namespace sg::engine3d
