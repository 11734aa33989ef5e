// The video hot paths in host nanoseconds: the two whole-frame combiners
// and the scanout of each mode. Counters give ns per pixel.
#include <benchmark/benchmark.h>

#include "support/flat_real_mode.h"

#include "pc/machine.h"
#include "pc/vga.h"
#include "video/frame_combiners.h"
#include "video/vesa_services.h"
#include "video/vga_services.h"

namespace {

using sg::pc::Machine;

sg::pc::MachineSettings bench_settings() {
    sg::pc::MachineSettings s;
    s.gus_present = false;
    return s;
}

constexpr uint32_t TABLE = sg::pc::EXTENDED_BASE + 0x230000;

// The table sits in extended memory, which the 32-bit offsets reach in
// flat real mode, as in the show.
void fill_sources(Machine& m) {
    sg::test_support::enter_flat_real_mode(m);
    for (uint16_t p : {uint16_t(0x46BF), uint16_t(0x56BF)}) {
        auto b = m.buffer(p);
        for (uint32_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 31 + p);
    }
    auto t = m.ram(TABLE, 65536);
    for (uint32_t i = 0; i < t.size(); ++i) t[i] = uint8_t((i >> 8) + i);
}

void per_pixel(benchmark::State& state, double pixels) {
    state.counters["ns_per_pixel"] =
        benchmark::Counter(pixels * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BlendRowsByTable(benchmark::State& state) {
    Machine m(bench_settings());
    fill_sources(m);
    const bool screen = state.range(0) != 0;
    if (screen) sg::set_mode_13h(m);
    const uint32_t dst = screen ? sg::VGA_WINDOW_LINEAR : Machine::paragraph_linear(0x66BF);
    for (auto _ : state)
        sg::blend_rows_by_table(m, {Machine::paragraph_linear(0x46BF), 0}, {Machine::paragraph_linear(0x56BF), 0},
                                {dst, 0}, TABLE, 200);
    per_pixel(state, 64000);
}
BENCHMARK(BM_BlendRowsByTable)->ArgName("screen")->Arg(0)->Arg(1);

void BM_ScaleBlitCentred(benchmark::State& state) {
    Machine m(bench_settings());
    fill_sources(m);
    const bool screen = state.range(0) != 0;
    if (screen) sg::set_mode_13h(m);
    const uint32_t dst = screen ? sg::VGA_WINDOW_LINEAR : Machine::paragraph_linear(0x66BF);
    for (auto _ : state) sg::scale_blit_centred(m, Machine::paragraph_linear(0x46BF), dst, 250, 157);
    per_pixel(state, 64000);
}
BENCHMARK(BM_ScaleBlitCentred)->ArgName("screen")->Arg(0)->Arg(1);

// One scanout per iteration: 0 text, 1 mode 13h, 2 unchained, 3 mode 12h, 4 VESA 0x101.
void BM_ScanOut(benchmark::State& state) {
    Machine m(bench_settings());
    sg::VideoServices vs;
    switch (state.range(0)) {
    case 0: {
        sg::pc::Regs r;
        r.set_ax(0x0003);
        m.int86(0x10, r);
        break;
    }
    case 1: sg::set_mode_13h(m); break;
    case 2: sg::set_unchained_mode(m); break;
    case 3: sg::set_mode_12h(m); break;
    default: sg::vesa_set_mode(m, vs, sg::VESA_MODE_101); break;
    }
    std::vector<uint8_t> junk(65536);
    for (uint32_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 13 + (i >> 7));
    m.write_block(sg::VGA_WINDOW_LINEAR, junk);
    if (state.range(0) == 0) m.write_block(0xB8000, std::span(junk).first(32768));
    double pixels = 0;
    for (auto _ : state) {
        const sg::pc::Picture& p = m.vga().scan_out();
        pixels = double(p.width) * p.height;
        benchmark::DoNotOptimize(p.pixels.data());
    }
    per_pixel(state, pixels);
}
BENCHMARK(BM_ScanOut)->ArgName("mode")->DenseRange(0, 4);

// One 320x200 frame a iteration through Machine::write_block into video
// memory: 0 mode 13h (chain-4), 1 unchained (every plane the map mask allows),
// 2 unchained a plane at a time in rows of 80 bytes, as a linear frame is
// copied into the planes.
void BM_FrameToVideoMemory(benchmark::State& state) {
    Machine m(bench_settings());
    if (state.range(0) == 0) sg::set_mode_13h(m);
    else sg::set_unchained_mode(m);
    std::vector<uint8_t> frame(64000);
    for (uint32_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7 + (i >> 9));
    constexpr uint32_t ROW_BYTES = 80;
    for (auto _ : state) {
        if (state.range(0) < 2) {
            m.write_block(sg::VGA_WINDOW_LINEAR, frame);
        } else {
            for (uint32_t p = 0; p < 4; ++p) {
                m.out8(sg::pc::vga_port::SEQUENCER_INDEX, sg::pc::vga_reg::SEQ_MAP_MASK);
                m.out8(sg::pc::vga_port::SEQUENCER_DATA, uint8_t(1u << p));
                for (uint32_t r = 0; r < 200; ++r)
                    m.write_block(sg::VGA_WINDOW_LINEAR + ROW_BYTES * r,
                                  std::span(frame).subspan(16000 * p + ROW_BYTES * r, ROW_BYTES));
            }
        }
        benchmark::ClobberMemory();
    }
    per_pixel(state, double(frame.size()));
}
BENCHMARK(BM_FrameToVideoMemory)->ArgName("unchained")->DenseRange(0, 2);

// Host time of one wait_retrace (a frame's worth of Input Status polls).
void BM_WaitRetrace(benchmark::State& state) {
    Machine m(bench_settings());
    sg::set_mode_13h(m);
    for (auto _ : state) sg::wait_retrace(m);
}
BENCHMARK(BM_WaitRetrace);

}  // namespace
