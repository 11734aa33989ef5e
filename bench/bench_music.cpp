// The music: one player tick (the pre-tick fades and the tick's voice
// updates and sequencer step) on the first song, with and without the card;
// and offline rendering of each song (entries 3 and 58) through our player
// and GF1 stand-in beside libxmp rendering the exported S3M at the same rate.
#include <benchmark/benchmark.h>
#include <xmp.h>

#include <vector>

#include "content/entries.h"
#include "music/module_render.h"
#include "music/music.h"
#include "music/s3m_writer.h"
#include "music/timer.h"
#include "pc/machine.h"

namespace {

const std::vector<uint8_t>& song(int entry) {
    static const std::vector<uint8_t> first = sg::content::make_entry(sg::Entry::first_song);
    static const std::vector<uint8_t> second = sg::content::make_entry(sg::Entry::second_song);
    return entry == 58 ? second : first;
}

void BM_PlayerTick(benchmark::State& state) {
    sg::pc::MachineSettings settings;
    settings.gus_present = state.range(0) != 0;
    sg::pc::Machine m(settings);
    sg::ModulePlayer p;
    m.write_block(sg::pc::Machine::paragraph_linear(sg::MODULE_AREA_PARAGRAPH), song(3));
    sg::music_command(m, p, sg::MUSIC_LOAD_MODULE, sg::MODULE_AREA_SEGMENT);
    sg::music_start(m, p);
    m.cli();  // the benchmark drives the handler itself
    for (auto _ : state) {
        p.subtick_counter = uint16_t(p.subticks_pre_tick - 1);
        sg::player_interrupt(m, p);
        p.subtick_counter = uint16_t(p.subticks_per_tick - 1);
        sg::player_interrupt(m, p);
        m.cli();
    }
    state.SetLabel(settings.gus_present ? "with the GF1 card" : "no card");
}
BENCHMARK(BM_PlayerTick)->Arg(0)->Arg(1);

constexpr double RENDER_SECONDS = 30.0;

void BM_RenderModuleOurs(benchmark::State& state) {
    const std::vector<uint8_t>& module = song(int(state.range(0)));
    sg::tools::RenderOptions options;
    options.seconds = RENDER_SECONDS;
    for (auto _ : state) {
        const sg::tools::RenderedAudio audio = sg::tools::render_module(module, options);
        benchmark::DoNotOptimize(audio.frames.data());
    }
    state.counters["x_real_time"] =
        benchmark::Counter(RENDER_SECONDS * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("entry " + std::to_string(state.range(0)));
}
BENCHMARK(BM_RenderModuleOurs)->Arg(3)->Arg(58)->Unit(benchmark::kMillisecond);

void BM_RenderModuleLibxmp(benchmark::State& state) {
    const int entry = int(state.range(0));
    const sg::tools::ExportedSong s3m = sg::tools::export_s3m(sg::ModuleImage(song(entry)), "song");
    for (auto _ : state) {
        xmp_context c = xmp_create_context();
        xmp_load_module_from_memory(c, s3m.bytes.data(), long(s3m.bytes.size()));
        xmp_start_player(c, 44'100, 0);
        xmp_frame_info fi{};
        long frames = 0;
        while (frames < long(RENDER_SECONDS * 44'100) && xmp_play_frame(c) == 0) {
            xmp_get_frame_info(c, &fi);
            frames += fi.buffer_size / 4;
            benchmark::DoNotOptimize(fi.buffer);
        }
        xmp_end_player(c);
        xmp_release_module(c);
        xmp_free_context(c);
    }
    state.counters["x_real_time"] =
        benchmark::Counter(RENDER_SECONDS * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("entry " + std::to_string(entry));
}
BENCHMARK(BM_RenderModuleLibxmp)->Arg(3)->Arg(58)->Unit(benchmark::kMillisecond);

}  // namespace
