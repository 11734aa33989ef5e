// Damaged modules played as the show plays its songs: the bytes go into the
// module area (and on into the work buffers, as a decoded song's samples
// do), code 20h uploads them, music_start hooks the timer, and the machine
// runs a few thousand player ticks while the main program polls the
// position; then the interlude's change of song: stop three times, load
// again, start, restart at entry 0. Nothing may read or write outside the
// player's tables or the PC's memory, divide by zero or hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "music/music.h"
#include "pc/gf1.h"
#include "pc/host_hooks.h"
#include "pc/machine.h"

namespace {

struct NullSpeaker : sg::pc::Speaker {
    void play(const int16_t*, std::size_t, uint32_t, uint64_t) override {}
};

// Polls like a part's wait loop until `ticks` more player ticks have passed,
// or virtual time runs out (a tick is at most 54 ms at the slowest tempo).
void play_ticks(sg::pc::Machine& m, sg::ModulePlayer& p, uint32_t ticks) {
    const uint32_t first = sg::music_get_ticks(m, p);
    const uint64_t give_up = m.now() + uint64_t(ticks) * sg::pc::PIT_INPUT_HZ / 18;
    while (sg::music_get_ticks(m, p) - first < ticks && m.now() < give_up) {
        sg::music_get_position(m, p);
        m.cpu_spend(200'000);  // 2 ms between polls
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NullSpeaker speaker;
    sg::pc::HostHooks hooks;
    hooks.speaker = &speaker;
    sg::pc::MachineSettings settings;
    settings.xms_present = false;  // not used; keeps each run small
    sg::pc::Machine m(settings, hooks);
    sg::ModulePlayer p;

    const uint32_t at = sg::pc::Machine::paragraph_linear(sg::MODULE_AREA_PARAGRAPH);
    const uint32_t room = sg::pc::Machine::paragraph_linear(sg::pc::PROGRAM_END_PARAGRAPH) - at;
    m.write_block(at, std::span<const uint8_t>(data, std::min<size_t>(size, room)));

    sg::music_command(m, p, sg::MUSIC_LOAD_MODULE, sg::MODULE_AREA_SEGMENT);
    sg::music_start(m, p);
    play_ticks(m, p, 1'500);

    for (int i = 0; i < 3; ++i) sg::music_stop(m, p);
    sg::music_command(m, p, sg::MUSIC_LOAD_MODULE, sg::MODULE_AREA_SEGMENT);
    sg::music_start(m, p);
    sg::music_set_master_volume(m, p, 0);
    play_ticks(m, p, 100);
    sg::music_start(m, p);
    sg::music_set_order(m, p, 0xFFFF);
    sg::music_set_master_volume(m, p, 255);
    play_ticks(m, p, 400);
    sg::music_stop(m, p);
    m.gf1()->render_until(m.now());
    m.gf1()->drain(&speaker);
    return 0;
}
