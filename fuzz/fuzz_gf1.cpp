// Arbitrary port traffic to the GF1 card with time passing in between: every
// register value, address, loop shape and ramp must keep the card inside its
// DRAM and its output buffers, and rendering must always end.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pc/gf1.h"
#include "pc/host_hooks.h"
#include "pc/machine.h"

namespace {

constexpr uint16_t BASE = 0x240;
constexpr uint16_t PORTS[] = {0x000, 0x006, 0x102, 0x103, 0x104, 0x105, 0x107, 0x10F};

struct NullSpeaker : sg::pc::Speaker {
    uint64_t frames = 0;
    void play(const int16_t*, std::size_t frame_count, uint32_t, uint64_t) override { frames += frame_count; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NullSpeaker speaker;
    sg::pc::MachineSettings settings;
    settings.xms_present = false;  // 15 MB of extended memory the card never sees
    sg::pc::HostHooks hooks;
    hooks.speaker = &speaker;
    sg::pc::Machine m(settings, hooks);
    // Start the card so that voices play from the first byte on.
    m.out8(BASE + 0x103, 0x4C);
    m.out8(BASE + 0x105, 0x07);
    uint64_t budget = sg::pc::PIT_INPUT_HZ / 20;  // 50 ms of virtual time at most
    for (size_t i = 0; i + 3 <= size; i += 3) {
        const uint8_t op = data[i] & 3;
        const uint16_t port = uint16_t(BASE + PORTS[data[i] >> 2 & 7]);
        const uint8_t a = data[i + 1];
        const uint8_t b = data[i + 2];
        switch (op) {
        case 0: m.out8(port, a); break;
        case 1: m.out16(port, uint16_t(a | b << 8)); break;
        case 2: m.in8(port); break;
        default: {
            const uint64_t clocks = std::min<uint64_t>(budget, uint64_t(a) * b * 4);
            budget -= clocks;
            m.cpu_spend(clocks * 84);
            break;
        }
        }
    }
    m.gf1()->render_until(m.now());
    m.gf1()->drain(&speaker);
    return 0;
}
