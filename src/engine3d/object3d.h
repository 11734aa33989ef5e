// The Object3D byte layout: a triangle mesh as it lies at offset 0 of a 64 KB
// buffer, little-endian words. The engine reads and writes objects only
// through these offsets; the content generator writes them with the same.
//
//   0   face_count     word
//   2   vertex_count   word
//   4   visible_count  word (0 in the archive; faces kept by the transform)
//   6   reserved       10 bytes, copied unchanged
//   16  faces          8 x face_count:  corner0, corner1, corner2, tag
//   ..  vertices       8 x vertex_count: x, y, z (signed), aux
//
// Offsets are 16-bit, as in a real-mode segment: a record whose offset passes
// 65,535 wraps to the start of the same buffer, so no count or index, however
// broken, reaches outside the 64 KB the object lives in.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace sg::engine3d {

constexpr uint16_t OBJ_FACE_COUNT = 0;
constexpr uint16_t OBJ_VERTEX_COUNT = 2;
constexpr uint16_t OBJ_VISIBLE_COUNT = 4;
constexpr uint16_t OBJ_HEADER_BYTES = 16;

constexpr uint16_t FACE_RECORD_BYTES = 8;
constexpr uint16_t FACE_CORNER0 = 0;  // the three corners are words 0, 2, 4
constexpr uint16_t FACE_TAG = 6;

constexpr uint16_t VERTEX_RECORD_BYTES = 8;
constexpr uint16_t VERTEX_X = 0;  // in a transformed copy: screen x (sx)
constexpr uint16_t VERTEX_Y = 2;  // screen y (sy)
constexpr uint16_t VERTEX_Z = 4;  // depth (sz): larger is nearer the eye
constexpr uint16_t VERTEX_AUX = 6;

// The most face records a 64 KB buffer holds behind the header. A valid
// object has fewer (its vertices share the buffer); the transform keeps and
// the renderer walks no more than this, so a broken count cannot make them
// sort or draw the same wrapped records over and over.
constexpr uint32_t MAX_FACE_RECORDS = (65536 - OBJ_HEADER_BYTES) / FACE_RECORD_BYTES;

// Bytes an object of these counts occupies (it must fit in 65,536).
constexpr uint32_t object_bytes(uint32_t faces, uint32_t vertices) {
    return OBJ_HEADER_BYTES + FACE_RECORD_BYTES * (faces + vertices);
}

// Offset of face record `face`, wrapped to 16 bits.
constexpr uint16_t face_offset(uint32_t face) {
    return uint16_t(OBJ_HEADER_BYTES + FACE_RECORD_BYTES * face);
}
// Offset of vertex record `vertex` of an object with `face_count` faces.
constexpr uint16_t vertex_offset(uint32_t face_count, uint32_t vertex) {
    return uint16_t(OBJ_HEADER_BYTES + FACE_RECORD_BYTES * face_count + VERTEX_RECORD_BYTES * vertex);
}

// Little-endian words of a 64 KB buffer at 16-bit offsets. Records start at
// multiples of 8, so a word never straddles the end of the buffer; the mask
// keeps an odd offset safe as well.
inline uint16_t get_word(std::span<const uint8_t, 65536> b, uint16_t off) {
    return uint16_t(b[off] | (b[uint16_t(off + 1)] << 8));
}
inline int16_t get_signed(std::span<const uint8_t, 65536> b, uint16_t off) {
    return int16_t(get_word(b, off));
}
inline void put_word(std::span<uint8_t, 65536> b, uint16_t off, uint16_t value) {
    b[off] = uint8_t(value);
    b[uint16_t(off + 1)] = uint8_t(value >> 8);
}

// A face or vertex record as one 8-byte word, its bytes in the PC's
// (little-endian) order: word field F (an offset above) is bits 8F..8F+15.
// Records start at 16 + 8k (mod 65,536), so one never runs past the end of
// its buffer; `off` is always such a record offset.
static_assert(std::endian::native == std::endian::little);
inline uint64_t get_record(std::span<const uint8_t, 65536> b, uint16_t off) {
    uint64_t r;
    std::memcpy(&r, b.data() + off, 8);
    return r;
}
inline void put_record(std::span<uint8_t, 65536> b, uint16_t off, uint64_t r) { std::memcpy(b.data() + off, &r, 8); }
inline uint16_t record_word(uint64_t r, uint16_t field) { return uint16_t(r >> (8 * field)); }
static_assert(FACE_RECORD_BYTES == 8 && VERTEX_RECORD_BYTES == 8 && OBJ_HEADER_BYTES % 8 == 0);

// A view of an Object3D at offset 0 of a 64 KB buffer.
class ObjectView {
public:
    explicit ObjectView(std::span<uint8_t, 65536> buffer) : b_(buffer) {}

    std::span<uint8_t, 65536> bytes() const { return b_; }
    uint16_t face_count() const { return get_word(b_, OBJ_FACE_COUNT); }
    uint16_t vertex_count() const { return get_word(b_, OBJ_VERTEX_COUNT); }
    uint16_t visible_count() const { return get_word(b_, OBJ_VISIBLE_COUNT); }
    void set_face_count(uint16_t n) { put_word(b_, OBJ_FACE_COUNT, n); }
    void set_vertex_count(uint16_t n) { put_word(b_, OBJ_VERTEX_COUNT, n); }
    void set_visible_count(uint16_t n) { put_word(b_, OBJ_VISIBLE_COUNT, n); }

    uint16_t corner(uint32_t face, int k) const {
        return get_word(b_, uint16_t(face_offset(face) + FACE_CORNER0 + 2 * k));
    }
    uint16_t tag(uint32_t face) const { return get_word(b_, uint16_t(face_offset(face) + FACE_TAG)); }
    void set_face(uint32_t face, uint16_t c0, uint16_t c1, uint16_t c2, uint16_t tag) {
        const uint16_t o = face_offset(face);
        put_word(b_, o, c0);
        put_word(b_, uint16_t(o + 2), c1);
        put_word(b_, uint16_t(o + 4), c2);
        put_word(b_, uint16_t(o + FACE_TAG), tag);
    }

    // Vertex fields by vertex index, using this object's own face_count.
    uint16_t vertex_at(uint32_t vertex) const { return vertex_offset(face_count(), vertex); }
    // Whole records (fields by record_word), the vertex's found through
    // `face_count` (this object's own, read once for several vertices).
    uint64_t face_record(uint32_t face) const { return get_record(b_, face_offset(face)); }
    uint64_t vertex_record(uint16_t face_count, uint32_t vertex) const {
        return get_record(b_, vertex_offset(face_count, vertex));
    }
    int16_t x(uint32_t vertex) const { return get_signed(b_, uint16_t(vertex_at(vertex) + VERTEX_X)); }
    int16_t y(uint32_t vertex) const { return get_signed(b_, uint16_t(vertex_at(vertex) + VERTEX_Y)); }
    int16_t z(uint32_t vertex) const { return get_signed(b_, uint16_t(vertex_at(vertex) + VERTEX_Z)); }
    uint16_t aux(uint32_t vertex) const { return get_word(b_, uint16_t(vertex_at(vertex) + VERTEX_AUX)); }
    void set_vertex(uint32_t vertex, int16_t x, int16_t y, int16_t z, uint16_t aux = 0) {
        const uint16_t o = vertex_at(vertex);
        put_word(b_, uint16_t(o + VERTEX_X), uint16_t(x));
        put_word(b_, uint16_t(o + VERTEX_Y), uint16_t(y));
        put_word(b_, uint16_t(o + VERTEX_Z), uint16_t(z));
        put_word(b_, uint16_t(o + VERTEX_AUX), aux);
    }

private:
    std::span<uint8_t, 65536> b_;
};

}  // namespace sg::engine3d
