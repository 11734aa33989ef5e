#include "music/module_render.h"

#include <algorithm>
#include <cmath>

#include "music/module.h"
#include "music/music.h"
#include "pc/gf1.h"
#include "pc/host_hooks.h"
#include "pc/machine.h"

namespace sg::tools {

namespace {

// Takes the card's output once collecting, and drops what comes before: at
// most `most_frames`, kept or handed to the sink.
class Collector : public pc::Speaker {
public:
    bool collecting = false;
    uint32_t rate_hz = 0;
    uint64_t most_frames = UINT64_MAX;
    uint64_t frame_count = 0;
    std::vector<int16_t> frames;
    FrameSink* sink = nullptr;

    void play(const int16_t* data, std::size_t count, uint32_t rate, uint64_t) override {
        if (!collecting) return;
        if (rate_hz == 0) rate_hz = rate;
        count = std::size_t(std::min<uint64_t>(count, most_frames - frame_count));
        if (count == 0) return;
        frame_count += count;
        if (sink) {
            sink->take(data, count, rate);
        } else {
            frames.insert(frames.end(), data, data + 2 * count);
        }
    }
};

// The staging area's end: a module's bytes may reach that far.
constexpr uint32_t STAGING_END = pc::Machine::paragraph_linear(pc::PROGRAM_END_PARAGRAPH);

}  // namespace

RenderedAudio render_module(std::span<const uint8_t> module, const RenderOptions& options, FrameSink* sink) {
    Collector speaker;
    speaker.sink = sink;
    pc::HostHooks hooks;
    hooks.speaker = &speaker;
    pc::MachineSettings settings;
    settings.gus_present = true;
    settings.xms_present = false;  // a song alone needs no extended memory
    pc::Machine m(settings, hooks);
    ModulePlayer player;

    const uint32_t at = pc::Machine::paragraph_linear(MODULE_AREA_PARAGRAPH);
    m.write_block(at, module.first(std::min<std::size_t>(module.size(), STAGING_END - at)));
    music_command(m, player, MUSIC_LOAD_MODULE, MODULE_AREA_SEGMENT);
    music_start(m, player);
    // The music starts here: what the card played while the samples were
    // uploaded (silence, well over a second for a full song) is not the song's.
    const uint64_t start = m.now();
    pc::Gf1& card = *m.gf1();
    card.render_until(start);
    card.drain(nullptr);
    speaker.collecting = true;
    if (options.seconds > 0) {
        speaker.most_frames = uint64_t(std::llround(options.seconds * card.output_rate_hz()));
        if (!sink) speaker.frames.reserve(2 * std::size_t(speaker.most_frames));
    }
    const double seconds = options.seconds > 0 ? options.seconds : options.limit_seconds;
    const uint64_t end = start + uint64_t(seconds * double(pc::PIT_INPUT_HZ));

    RenderedAudio out;
    uint16_t last = music_get_position(m, player);
    bool wrapped = false;
    uint16_t wrap_position = 0;
    constexpr uint64_t WAIT_CYCLES = 20'000;  // 0.2 ms of the main program's waiting
    const bool polling = options.seconds == 0;
    const uint64_t round_cycles = WAIT_CYCLES + (polling ? m.costs().far_call_cycles : 0);
    while (m.now() < end) {
        // Rounds that end before anything can fall due (no timer tick, so no
        // new position) are taken in one go: the clock moves exactly as it
        // would round by round. They stay before the end, so the round after
        // them, in which something falls due, is taken as it comes.
        m.cpu_spend_repeated(round_cycles, m.cpu_repeats_before(round_cycles, end, UINT64_MAX));
        m.cpu_spend(WAIT_CYCLES);
        if (!polling) continue;
        // music_get_position's far call, charged alone as it would be; the
        // position itself is read without its cli/sti pair, which no
        // interrupt can fall between.
        m.cpu_spend(m.costs().far_call_cycles);
        const uint16_t position = song_position(player);
        if (wrapped && position != wrap_position) {
            out.came_round = true;
            break;
        }
        // The song comes round when its position moves back other than by
        // a pattern loop (which leaves a count running).
        if (!wrapped && position < last && player.loop_count == NO_LOOP) {
            wrapped = true;
            wrap_position = position;
        }
        last = position;
    }
    music_stop(m, player);
    card.render_until(m.now());
    card.drain(&speaker);
    out.rate_hz = speaker.rate_hz;
    out.frames = std::move(speaker.frames);
    out.frame_count = speaker.frame_count;
    out.ticks = player.tick_count;
    return out;
}

}  // namespace sg::tools
