// A fresh PC with the engine's buffers laid out as a 3D part lays them: the
// parameter blocks in the parts' data, source object, transformed copy,
// frame and texture page in four work buffers.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine3d/engine3d.h"
#include "support/quiet_machine.h"
#include "pc/machine.h"

namespace sg::engine3d::test {

constexpr uint16_t SOURCE = 0x46BF;
constexpr uint16_t DEST = 0x56BF;
constexpr uint16_t FRAME = 0x66BF;
constexpr uint16_t TEXTURE = 0x76BF;
constexpr uint16_t MAP = 0x86BF;
constexpr uint16_t BLOCK_PARAGRAPH = 0x0540;

struct Vertex {
    int16_t x, y, z;
};
struct Face {
    uint16_t c0, c1, c2;
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest() : m(::sg::test_support::quiet_machine()), tp(m, block()), rp(m, block() + TRANSFORM_PARAMS_BYTES) {
        tp.set_source(SOURCE);
        tp.set_dest(DEST);
        tp.set_scale(350);
        tp.set_view_distance(500);
        tp.set_centre_x(160);
        tp.set_centre_y(100);
        rp.set_frame(FRAME);
        rp.set_texture(TEXTURE);
        rp.set_map_object(SOURCE);
        rp.set_object(DEST);
        rp.set_frame_width(20);
        rp.set_frame_height(200);
    }

    static uint32_t block() { return pc::Machine::paragraph_linear(BLOCK_PARAGRAPH); }

    // Writes an object (tags 0, aux 0) at offset 0 of `paragraph`.
    void put_object(uint16_t paragraph, const std::vector<Vertex>& vertices, const std::vector<Face>& faces) {
        ObjectView o(m.buffer(paragraph));
        o.set_face_count(uint16_t(faces.size()));
        o.set_vertex_count(uint16_t(vertices.size()));
        o.set_visible_count(0);
        for (size_t i = 0; i < faces.size(); ++i) o.set_face(uint32_t(i), faces[i].c0, faces[i].c1, faces[i].c2, 0);
        for (size_t i = 0; i < vertices.size(); ++i)
            o.set_vertex(uint32_t(i), vertices[i].x, vertices[i].y, vertices[i].z);
    }

    // Writes an already transformed object straight into DEST: screen
    // positions, depths and aux as given, every face visible.
    void put_transformed(const std::vector<std::array<int16_t, 4>>& vertices, const std::vector<Face>& faces) {
        ObjectView o(m.buffer(DEST));
        o.set_face_count(uint16_t(faces.size()));
        o.set_vertex_count(uint16_t(vertices.size()));
        o.set_visible_count(uint16_t(faces.size()));
        for (size_t i = 0; i < faces.size(); ++i) o.set_face(uint32_t(i), faces[i].c0, faces[i].c1, faces[i].c2, 0);
        for (size_t i = 0; i < vertices.size(); ++i) {
            const auto& v = vertices[i];
            o.set_vertex(uint32_t(i), v[0], v[1], v[2], uint16_t(v[3]));
        }
    }

    ObjectView dest() { return ObjectView(m.buffer(DEST)); }
    std::span<uint8_t, 65536> frame() { return m.buffer(FRAME); }
    uint8_t pixel(int x, int y) { return frame()[size_t(y * 320 + x)]; }

    void transform() { transform_object(m, block()); }
    void render() { render_object(m, block() + TRANSFORM_PARAMS_BYTES); }

    pc::Machine m;
    TransformParams tp;
    RenderParams rp;
};

}  // namespace sg::engine3d::test
