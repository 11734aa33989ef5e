// The parts' own hot paths in host nanoseconds: the endless zoom's frame
// walk (at the start of a pass, where the texel walk is widest, and at its
// end, on pictures with no transparent texel), the same walk over a whole
// pass on the generator's own pictures (where the back picture shows through
// the front's one transparent texel, as in the show), and its object rows
// (one frame, untwisted); the rock band's sky plane
// (nearest and farthest zoom, turned, on the generator's map with its
// ground); the swirl's rings (one frame of all
// 94, the generator's own points). Counters give ns per pixel or point.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "content/portrait.h"
#include "content/rock_band_content.h"
#include "content/zoom_content.h"
#include "parts/endless_zoom.h"
#include "parts/rock_band.h"
#include "parts/swirl_portrait.h"
#include "pc/machine.h"
#include "show/frame_store.h"
#include "show/work_buffers.h"

namespace {

using sg::pc::Machine;

// Object frame 0 in conventional memory, every pixel lit but every seventh.
constexpr uint32_t FRAME_STORE = 0x20000;

sg::pc::MachineSettings bench_settings() {
    sg::pc::MachineSettings s;
    s.gus_present = false;
    return s;
}

Machine& zoom_machine() {
    static Machine m{bench_settings()};
    for (int i = 0; i < 3; ++i) {
        auto p = m.buffer(sg::ZOOM_PICTURES[size_t(i)]);
        for (uint32_t t = 0; t < p.size(); ++t) p[t] = uint8_t(1 + (t * 37 + uint32_t(i)) % 255);
        p[128 * 256 + 128] = 0;
    }
    auto frame = m.ram(FRAME_STORE, sg::RENDERED_FRAME_BYTES);
    for (uint32_t i = 0; i < frame.size(); ++i) frame[i] = i % 7 ? uint8_t(0xC0 + i % 64) : 0;
    return m;
}

void BM_ZoomFrame(benchmark::State& state) {
    Machine& m = zoom_machine();
    const int k = int(state.range(0));
    const sg::ZoomPixelStep step = sg::zoom_step(sg::zoom_scale_table[size_t(k)], 100);
    for (auto _ : state) sg::draw_zoom(m, sg::ZOOM_PICTURES[0], sg::ZOOM_PICTURES[1], step);
    state.counters["ns_per_pixel"] =
        benchmark::Counter(64000.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ZoomFrame)->ArgName("k")->Arg(0)->Arg(550);

// Every 25th step of a pass, the view turning as it does by the ticks.
void BM_ZoomPass(benchmark::State& state) {
    static Machine m{bench_settings()};
    const std::vector<uint8_t> front = sg::content::make_zoom_sun(), back = sg::content::make_zoom_eye();
    std::copy(front.begin(), front.end(), m.buffer(sg::ZOOM_PICTURES[0]).begin());
    std::copy(back.begin(), back.end(), m.buffer(sg::ZOOM_PICTURES[1]).begin());
    constexpr int STRIDE = 25;
    constexpr int FRAMES = (sg::ZOOM_SCALE_COUNT + STRIDE - 1) / STRIDE;
    for (auto _ : state) {
        for (int k = 0; k < sg::ZOOM_SCALE_COUNT; k += STRIDE) {
            const uint32_t tick = uint32_t(k) / 2;
            sg::draw_zoom(m, sg::ZOOM_PICTURES[0], sg::ZOOM_PICTURES[1],
                          sg::zoom_step(sg::zoom_scale_table[size_t(k)], tick));
        }
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(64000.0 * FRAMES * double(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ZoomPass)->Unit(benchmark::kMillisecond);

void BM_ZoomObjectRows(benchmark::State& state) {
    Machine& m = zoom_machine();
    for (auto _ : state) sg::draw_object_rows(m, FRAME_STORE, 0, 0, 208, 264);
    state.counters["ns_per_pixel"] = benchmark::Counter(
        199.0 * 208.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ZoomObjectRows);

// The generator's map with its lower half painted ground, as the part lays it.
void BM_SkyPlane(benchmark::State& state) {
    static Machine m{bench_settings()};
    const std::vector<uint8_t> map = sg::content::make_sky_map();
    auto buffer = m.buffer(sg::WORK_BUFFER_4);
    std::copy(map.begin(), map.end(), buffer.begin());
    std::fill(buffer.begin(), buffer.begin() + 32'768, sg::ROCK_GROUND_COLOUR);
    const uint32_t zoom = uint32_t(state.range(0));
    uint8_t angle = 0;
    for (auto _ : state) sg::draw_sky_plane(m, zoom, angle += 7, 0x8080);
    state.counters["ns_per_pixel"] =
        benchmark::Counter(64000.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SkyPlane)->ArgName("zoom")->Arg(0xF23)->Arg(0x17E3);

// Points and colours in conventional memory below the work frame, as the
// part keeps them.
void BM_SwirlRings(benchmark::State& state) {
    static Machine m{bench_settings()};
    constexpr uint32_t POINTS = 0x30000, COLOURS = 0x40000, WORK = 0x50000;
    const std::vector<uint8_t> points = sg::content::make_ring_points(), colours = sg::content::make_ring_colours();
    std::copy(points.begin(), points.end(), m.ram(POINTS, uint32_t(points.size())).begin());
    std::copy(colours.begin(), colours.end(), m.ram(COLOURS, uint32_t(colours.size())).begin());
    sg::SwirlPortrait s;
    sg::init_swirl_tables(s);
    for (auto _ : state) sg::draw_rings(m, s, POINTS, COLOURS, WORK);
    state.counters["ns_per_point"] = benchmark::Counter(double(sg::RING_POINTS) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SwirlRings);

}  // namespace
