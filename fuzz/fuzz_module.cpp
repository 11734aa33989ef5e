// Damaged modules played as the show plays its songs: the bytes go into the
// module area (the sample bytes may run on past it, as a decoded song's do),
// code 20h uploads them, music_start hooks the timer and the machine runs
// player ticks while the main program polls the position; then the
// interlude's change of song: stop three times, load again, start, restart
// at entry 0. Nothing may read or write outside the player's tables or the
// PC's memory, divide by zero or hang.
//
// Each input is kept cheap so that fuzzing tries many: a small module (the
// first MODULE_INPUT_BYTES count, the rest of the area reads zero), a small
// upload (inputs that would send more sample bytes to the card are
// refused), and a bounded number of ticks. A few ticks run with the card,
// where each tick also mixes its sound; most run on a machine without one,
// where the player sequences the same song through ports nobody answers.
// The machines and their player records last the whole run (building a PC
// costs more than a short song): the module area is cleared, the player
// record reset and the music stopped before the next input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "music/music.h"
#include "pc/gf1.h"
#include "pc/host_hooks.h"
#include "pc/machine.h"

namespace {

constexpr size_t MODULE_INPUT_BYTES = 16 * 1024;
constexpr uint64_t UPLOAD_LIMIT_BYTES = 1024;
constexpr uint32_t TICKS_WITH_CARD = 4;
constexpr uint32_t TICKS_WITHOUT_CARD = 40;
constexpr uint32_t TICKS_AFTER_CHANGE = 12;

struct NullSpeaker : sg::pc::Speaker {
    void play(const int16_t*, std::size_t, uint32_t, uint64_t) override {}
};

struct Pc {
    NullSpeaker speaker;
    std::unique_ptr<sg::pc::Machine> m;
    sg::ModulePlayer p;

    explicit Pc(bool card) {
        sg::pc::HostHooks hooks;
        hooks.speaker = &speaker;
        sg::pc::MachineSettings settings;
        settings.xms_present = false;  // not used; keeps the machine small
        settings.gus_present = card;
        m = std::make_unique<sg::pc::Machine>(settings, hooks);
    }
    // A fresh player record that keeps the handler it registered with the
    // machine (the machine has room for a limited number of them).
    void reset_player() {
        const sg::pc::FarPtr handler = p.interrupt_handler;
        const bool registered = p.interrupt_handler_registered;
        p = sg::ModulePlayer{};
        p.interrupt_handler = handler;
        p.interrupt_handler_registered = registered;
    }
    void drain_sound() {
        if (!m->gf1()) return;
        m->gf1()->render_until(m->now());
        m->gf1()->drain(&speaker);
    }
};

// Polls like a part's wait loop until `ticks` more player ticks have passed,
// or virtual time runs out (a tick is at most 54 ms at the slowest tempo).
void play_ticks(Pc& pc, uint32_t ticks) {
    sg::pc::Machine& m = *pc.m;
    const uint32_t first = sg::music_get_ticks(m, pc.p);
    const uint64_t give_up = m.now() + uint64_t(ticks) * sg::pc::PIT_INPUT_HZ / 18;
    while (sg::music_get_ticks(m, pc.p) - first < ticks && m.now() < give_up) {
        sg::music_get_position(m, pc.p);
        m.cpu_spend(200'000);  // 2 ms between polls
    }
    pc.drain_sound();
}

// The sample bytes code 20h would send to the card: records in order, up to
// the first that would run past the end of the staging area.
uint64_t upload_bytes(sg::pc::Machine& m) {
    const sg::ModuleImage module = sg::ModuleImage::in_memory(m, sg::MODULE_AREA_SEGMENT);
    const uint64_t end = sg::pc::Machine::paragraph_linear(sg::pc::PROGRAM_END_PARAGRAPH);
    uint64_t source = uint64_t(sg::MODULE_AREA_SEGMENT) * 16 + module.sample_data_offset();
    uint64_t total = 0;
    for (int n = 1; n <= sg::INSTRUMENT_COUNT; ++n) {
        const uint16_t length = module.instrument(n).length();
        if (length == 0) continue;
        if (source + length > end) break;
        source += length;
        total += length;
    }
    return total;
}

// Puts the input into the module area, over the previous input.
void place_module(Pc& pc, std::span<const uint8_t> module) {
    sg::pc::Machine& m = *pc.m;
    const uint32_t at = sg::pc::Machine::paragraph_linear(sg::MODULE_AREA_PARAGRAPH);
    const auto area = m.ram(at, uint32_t(MODULE_INPUT_BYTES));
    std::fill(area.begin(), area.end(), uint8_t(0));
    m.write_block(at, module);
}

void play(Pc& pc, uint32_t ticks, uint32_t ticks_after_change) {
    sg::pc::Machine& m = *pc.m;
    sg::ModulePlayer& p = pc.p;
    pc.reset_player();
    sg::music_command(m, p, sg::MUSIC_LOAD_MODULE, sg::MODULE_AREA_SEGMENT);
    sg::music_start(m, p);
    play_ticks(pc, ticks);
    if (ticks_after_change) {
        for (int i = 0; i < 3; ++i) sg::music_stop(m, p);
        sg::music_command(m, p, sg::MUSIC_LOAD_MODULE, sg::MODULE_AREA_SEGMENT);
        sg::music_start(m, p);
        sg::music_set_master_volume(m, p, 0);
        play_ticks(pc, ticks_after_change / 4);
        sg::music_start(m, p);
        sg::music_set_order(m, p, 0xFFFF);
        sg::music_set_master_volume(m, p, 255);
        play_ticks(pc, ticks_after_change);
    }
    sg::music_stop(m, p);
    pc.drain_sound();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Pc with_card(true);
    static Pc without_card(false);
    const std::span<const uint8_t> module(data, std::min(size, MODULE_INPUT_BYTES));
    place_module(with_card, module);
    if (upload_bytes(*with_card.m) > UPLOAD_LIMIT_BYTES) return -1;  // not kept in the corpus
    place_module(without_card, module);
    play(with_card, TICKS_WITH_CARD, 0);
    play(without_card, TICKS_WITHOUT_CARD, TICKS_AFTER_CHANGE);
    return 0;
}
