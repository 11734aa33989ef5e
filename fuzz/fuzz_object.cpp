// Fuzzes the 3D engine with arbitrary objects and parameter blocks: the
// input is a TransformParams and RenderParams block followed by the bytes of
// the source Object3D. transform_object and render_object must not touch any
// byte of the PC's memory outside the transformed copy and the frame, must
// not fault and must finish.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine3d/engine3d.h"
#include "pc/machine.h"

namespace {

using namespace sg;
using namespace sg::engine3d;

constexpr uint16_t BUFFERS[] = {0x46BF, 0x56BF, 0x66BF, 0x76BF, 0x86BF};
constexpr uint16_t BLOCK_PARAGRAPH = 0x0540;
constexpr size_t BLOCK_BYTES = TRANSFORM_PARAMS_BYTES + RENDER_PARAMS_FIXED_UV_BYTES;

pc::Machine& machine() {
    static const std::unique_ptr<pc::Machine> m = [] {
        pc::MachineSettings s;
        s.gus_present = false;
        s.xms_kb = 64;
        return std::make_unique<pc::Machine>(s);
    }();
    return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < BLOCK_BYTES + 1) return 0;
    pc::Machine& m = machine();
    const uint32_t block = pc::Machine::paragraph_linear(BLOCK_PARAGRAPH);
    for (size_t i = 0; i < BLOCK_BYTES; ++i) m.write8(block + uint32_t(i), data[i]);

    // The buffers come from the last input byte: mostly the five work
    // buffers, sometimes overlapping or out-of-range paragraphs.
    const uint8_t pick = data[size - 1];
    TransformParams tp(m, block);
    RenderParams rp(m, tp.render_params_linear());
    const uint16_t source = BUFFERS[pick % 5];
    uint16_t dest = BUFFERS[(pick / 5) % 5];
    if (pick >= 250) dest = uint16_t(source + (pick - 249));  // overlapping the source
    const uint16_t frame = (pick & 0x80) ? 0xFFF0 : BUFFERS[(pick / 25) % 5];
    tp.set_source(source);
    tp.set_dest(dest);
    rp.set_object(dest);
    rp.set_frame(frame);
    rp.set_texture(BUFFERS[(pick >> 3) % 5]);
    rp.set_map_object(BUFFERS[(pick >> 1) % 5]);
    if (rp.frame_height() > 256) rp.set_frame_height(uint16_t(rp.frame_height() % 256));

    auto src = m.buffer(source);
    const size_t object_bytes = std::min<size_t>(size - BLOCK_BYTES - 1, 65536);
    std::memcpy(src.data(), data + BLOCK_BYTES, object_bytes);
    std::memset(src.data() + object_bytes, 0x5A, 65536 - object_bytes);
    // Thousands of frame-sized faces are correct but slow under the
    // sanitizers; the face list stays able to run past the buffer with the
    // vertex list behind it (the 8,190-record limit has its own unit test).
    ObjectView object(src);
    if (object.face_count() > 3000) object.set_face_count(uint16_t(object.face_count() % 3000));

    const std::span<uint8_t> memory = m.ram(0, pc::VIDEO_FIRST);
    static std::vector<uint8_t> before;
    before.assign(memory.begin(), memory.end());

    transform_object(m, block);
    render_object(m, tp.render_params_linear());

    // Compare every byte but the transformed copy's and the frame's buffers
    // and the BIOS data area (0400h..04FFh), which the timer interrupt moves
    // on while the engine's time charges let it run.
    const size_t d = size_t(m.buffer(dest).data() - memory.data());
    const size_t f = size_t(m.buffer(frame).data() - memory.data());
    std::array<std::array<size_t, 2>, 3> cuts = {{{0x400, 0x500}, {d, d + 65536}, {f, f + 65536}}};
    std::sort(cuts.begin(), cuts.end());
    size_t from = 0;
    auto check = [&](size_t to) {
        if (to > from && std::memcmp(memory.data() + from, before.data() + from, to - from) != 0) {
            for (size_t i = from; i < to; ++i)
                if (memory[i] != before[i]) std::fprintf(stderr, "byte %05zXh written outside its buffers\n", i);
            std::abort();
        }
    };
    for (const auto& c : cuts) {
        check(c[0]);
        from = std::max(from, c[1]);
    }
    check(memory.size());
    return 0;
}
