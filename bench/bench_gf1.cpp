// The GF1 card's mixing cost: one virtual second of output with a number of
// voices playing looped 8-bit samples at assorted pitches and pans, with and
// without volume ramps running, handed to a speaker that keeps nothing.
// Reports the host time per output second, the real-time factor (virtual
// seconds rendered per host second), and the time per output frame and per
// voice and output frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/gf1.h"
#include "pc/gf1_mixer.h"
#include "pc/host_hooks.h"
#include "pc/machine.h"

namespace {

using sg::pc::Gf1;
using sg::pc::Machine;
using sg::pc::MachineSettings;
using sg::pc::PIT_INPUT_HZ;

constexpr uint16_t BASE = 0x240;

struct DiscardSpeaker : sg::pc::Speaker {
    void play(const int16_t* frames, std::size_t, uint32_t, uint64_t) override { benchmark::DoNotOptimize(frames); }
};

void write8(Machine& m, uint8_t reg, uint8_t value) {
    m.out8(BASE + 0x103, reg);
    m.out8(BASE + 0x105, value);
}
void write16(Machine& m, uint8_t reg, uint16_t value) {
    m.out8(BASE + 0x103, reg);
    m.out16(BASE + 0x104, value);
}
void set_address(Machine& m, uint8_t high_reg, uint32_t address) {
    write16(m, high_reg, uint16_t(address >> 7));
    write16(m, uint8_t(high_reg + 1), uint16_t((address & 0x7F) << 9));
}

// `voices` voices on 4 KB loops of a decaying sine mixture, each at its own
// pitch (about 100 Hz .. 3 kHz) and pan; ramps loop between two bounds when
// asked, so that every frame steps a volume.
void set_up(Machine& m, int voices, bool ramps) {
    Gf1& card = *m.gf1();
    write8(m, 0x4C, 0x07);
    write8(m, 0x0E, 0xCD);
    for (int v = 0; v < voices; ++v) {
        const uint32_t address = 0x1000 * uint32_t(v);
        // DRAM through the data port, as an upload would.
        for (uint32_t i = 0; i <= 0x1000; ++i) {
            const double x = double(i % 0x1000) / 0x1000;
            const double s = 90.0 * std::sin(2 * 3.14159265 * 7 * x) + 30.0 * std::sin(2 * 3.14159265 * 31 * x);
            write16(m, 0x43, uint16_t(address + i));
            write8(m, 0x44, uint8_t((address + i) >> 16));
            m.out8(BASE + 0x107, uint8_t(int8_t(std::lround(s))));
        }
        m.out8(BASE + 0x102, uint8_t(v));
        write8(m, 0x0C, uint8_t(v % 16));
        write16(m, 0x09, 0xE800);
        write16(m, 0x01, uint16_t(300 + 731 * v));
        set_address(m, 0x02, address);
        set_address(m, 0x04, address + 0x1000);
        set_address(m, 0x0A, address);
        write8(m, 0x06, 0x01);
        write8(m, 0x07, 0xD0);
        write8(m, 0x08, 0xE8);
        write8(m, 0x0D, ramps ? 0x18 : 0x03);  // bidirectional looping ramp, or none
        write8(m, 0x00, 0x08);
    }
    card.render_until(m.now());
    card.drain(m.hooks().speaker);
}

void BM_Gf1MixOneSecond(benchmark::State& state) {
    const int voices = int(state.range(0));
    const bool ramps = state.range(1) != 0;
    MachineSettings settings;
    DiscardSpeaker speaker;
    sg::pc::HostHooks hooks;
    hooks.speaker = &speaker;
    Machine m(settings, hooks);
    set_up(m, voices, ramps);
    Gf1& card = *m.gf1();
    uint64_t t = m.now();
    for (auto _ : state) {
        t += PIT_INPUT_HZ;
        card.render_until(t);
        card.drain(&speaker);
    }
    // One iteration is one virtual second, so the time per iteration is the
    // host time per output second and its inverse the real-time factor.
    state.counters["real_time_factor"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["s_per_frame"] = benchmark::Counter(double(state.iterations()) * card.output_rate_hz(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (voices > 0) {
        state.counters["s_per_voice_frame"] = benchmark::Counter(
            double(state.iterations()) * voices * card.output_rate_hz(),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    state.SetLabel(std::to_string(voices) + " voices" + (ramps ? ", ramps" : ""));
}
BENCHMARK(BM_Gf1MixOneSecond)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({14, 0})
    ->Args({14, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The mixer alone with each of its fixed-gain loops: 14 voices on looped
// 4 KB samples at assorted pitches, pans and volumes, in whole chunks or in
// calls of one frame (what the card renders up to each register write).
void BM_Gf1MixerLoop(benchmark::State& state) {
    const auto loop = sg::pc::Gf1Mixer::Loop(state.range(0));
    if (!sg::pc::Gf1Mixer::loop_available(loop)) {
        state.SkipWithError("the processor lacks this loop");
        return;
    }
    constexpr int VOICES = 14;
    std::vector<uint8_t> dram(Gf1::DRAM_BYTES + 1);
    for (std::size_t i = 0; i < dram.size(); ++i) dram[i] = uint8_t(int8_t(std::lround(90.0 * std::sin(0.01 * double(i)))));
    std::vector<sg::pc::Gf1Mixer::Voice> voices(VOICES);
    for (int v = 0; v < VOICES; ++v) {
        sg::pc::Gf1Mixer::Voice& voice = voices[v];
        voice.control = sg::pc::GF1_CTRL_LOOP;
        voice.frequency = uint16_t(300 + 731 * v);
        voice.start = (0x1000 * v) << sg::pc::Gf1Mixer::FRACTION_BITS;
        voice.end = (0x1000 * v + 0x1000) << sg::pc::Gf1Mixer::FRACTION_BITS;
        voice.position = voice.start;
        voice.volume = uint16_t(0xE80 + v);
        voice.pan = uint8_t(v % 16);
    }
    sg::pc::Gf1Mixer mixer(loop);
    const auto frames = uint32_t(state.range(1));
    std::vector<int16_t> out(2 * frames);
    for (auto _ : state) {
        mixer.mix(voices, dram.data(), frames, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["s_per_voice_frame"] = benchmark::Counter(double(state.iterations()) * VOICES * frames,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const char* names[] = {"best", "plain", "SSE2", "AVX2"};
    state.SetLabel(std::string(names[state.range(0)]) + ", " + std::to_string(frames) + " frames a call");
}
BENCHMARK(BM_Gf1MixerLoop)->ArgsProduct({{0, 1, 2, 3}, {sg::pc::Gf1Mixer::CHUNK_FRAMES, 1}});

}  // namespace
