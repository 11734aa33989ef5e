// The 3D engine's hot paths on the host: fill rate of the two triangle
// fillers (pixels per second, large and small faces), transform_object
// (vertices per second) and one object's whole frame as the parts draw it
// (transform, then render with planar texture coordinates).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "../tests/engine3d/meshes.h"
#include "engine3d/engine3d.h"
#include "pc/machine.h"

namespace {

using namespace sg;
using namespace sg::engine3d;

constexpr uint16_t SOURCE = 0x46BF;
constexpr uint16_t DEST = 0x56BF;
constexpr uint16_t FRAME = 0x66BF;
constexpr uint16_t TEXTURE = 0x76BF;
constexpr uint16_t BLOCK_PARAGRAPH = 0x0540;

std::unique_ptr<pc::Machine> make_machine() {
    pc::MachineSettings s;
    s.gus_present = false;
    auto m = std::make_unique<pc::Machine>(s);
    auto t = m->buffer(TEXTURE);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) t[size_t(v * 256 + u)] = uint8_t(1 + ((u ^ v) & 63));
    return m;
}

FaceRecord face(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    FaceRecord f;
    f.corner = {{{x0, y0, 0, 0, 10}, {x1, y1, 200, 40, 60}, {x2, y2, 90, 250, 30}}};
    f.frame = FRAME;
    f.texture = TEXTURE;
    return f;
}

// Large: two faces of about 17,000 pixels each. Small: a grid of 96 faces of
// about 75 pixels, the size of a face of the show's objects.
std::vector<FaceRecord> faces(bool large) {
    std::vector<FaceRecord> v;
    if (large) {
        v.push_back(face(10, 10, 300, 40, 80, 190));
        v.push_back(face(310, 20, 200, 195, 20, 120));
        return v;
    }
    for (int gy = 0; gy < 8; ++gy)
        for (int gx = 0; gx < 12; ++gx) {
            const auto x = int16_t(10 + 25 * gx), y = int16_t(10 + 23 * gy);
            v.push_back(face(x, y, int16_t(x + 12), int16_t(y + 3), int16_t(x + 4), int16_t(y + 11)));
        }
    return v;
}

template <class Fill>
uint64_t pixels_drawn(pc::Machine& m, const std::vector<FaceRecord>& fs, Fill fill) {
    auto frame = m.buffer(FRAME);
    std::fill(frame.begin(), frame.end(), 0);
    for (const FaceRecord& f : fs) {
        FaceRecord one = f;
        for (auto& c : one.corner) c.shade = 1;  // every pixel non-zero
        fill(m, one);
    }
    return uint64_t(std::count_if(frame.begin(), frame.end(), [](uint8_t p) { return p != 0; }));
}

template <class Fill>
void run_fill(benchmark::State& state, Fill fill) {
    auto m = make_machine();
    const std::vector<FaceRecord> fs = faces(state.range(0) != 0);
    const uint64_t pixels = pixels_drawn(*m, fs, fill);
    for (auto _ : state) {
        for (const FaceRecord& f : fs) fill(*m, f);
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["faces/s"] = benchmark::Counter(double(fs.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GouraudFill(benchmark::State& state) { run_fill(state, fill_gouraud_triangle); }
void BM_TexturedFill(benchmark::State& state) { run_fill(state, fill_textured_triangle); }
BENCHMARK(BM_GouraudFill)->Arg(1)->Arg(0)->ArgName("large");
BENCHMARK(BM_TexturedFill)->Arg(1)->Arg(0)->ArgName("large");

// The hourglass (624 faces, 336 vertices plus 336 normals) with cull and sort,
// in the parts' parameter blocks.
TransformParams hourglass_params(pc::Machine& m, const test::Mesh& mesh) {
    mesh.write(m.buffer(SOURCE));
    const uint32_t block = pc::Machine::paragraph_linear(BLOCK_PARAGRAPH);
    clear_param_blocks(m, block);
    TransformParams tp(m, block);
    tp.set_flags(TF_CULL_AND_SORT);
    tp.set_source(SOURCE);
    tp.set_dest(DEST);
    tp.set_scale(350);
    tp.set_view_distance(PART_VIEW_DISTANCE);
    tp.set_centre_x(160);
    tp.set_centre_y(100);
    return tp;
}

void BM_TransformObject(benchmark::State& state) {
    auto m = make_machine();
    const test::Mesh mesh = test::hourglass();
    TransformParams tp = hourglass_params(*m, mesh);
    uint8_t angle = 0;
    for (auto _ : state) {
        tp.set_rot_y_high(angle);
        tp.set_rot_x_high(uint8_t(angle * 3));
        ++angle;
        transform_object(*m, tp.linear());
        benchmark::ClobberMemory();
    }
    state.counters["vertices/s"] =
        benchmark::Counter(double(mesh.vertices.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TransformObject);

// Frames of the hourglass turning (faces of 10 to 200 pixels, as the show's
// objects have), textured by the planar map; with shade: the depth shade
// added to the texels as well.
void BM_ObjectFrame(benchmark::State& state) {
    auto m = make_machine();
    const test::Mesh mesh = test::hourglass();
    TransformParams tp = hourglass_params(*m, mesh);
    RenderParams rp(*m, tp.render_params_linear());
    rp.set_flags(uint8_t(RF_PLANAR_UV | (state.range(0) ? RF_DEPTH_SHADE : 0)));
    rp.set_frame(FRAME);
    rp.set_texture(TEXTURE);
    rp.set_map_object(SOURCE);
    rp.set_object(DEST);
    rp.set_map_mul(1);
    rp.set_map_div(1);
    rp.set_shade_range(16);
    rp.set_shade_shift(2);
    rp.set_depth_range(200);
    rp.set_frame_width(frame_width_spans(320));
    rp.set_frame_height(200);
    uint8_t angle = 0;
    for (auto _ : state) {
        tp.set_rot_y_high(angle);
        tp.set_rot_x_high(uint8_t(angle * 3));
        angle = uint8_t(angle + 7);
        transform_object(*m, tp.linear());
        render_object(*m, rp.linear());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ObjectFrame)->Arg(0)->Arg(1)->ArgName("shade");

}  // namespace
