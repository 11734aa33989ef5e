#include "music/timer.h"

#include <algorithm>

#include "music/gus.h"
#include "music/sequencer.h"
#include "pc/pic.h"
#include "pc/pit.h"

namespace sg {

namespace {

// Control word, then N from the count per tick and the divisor D = count / N.
void program_timer(pc::Machine& m, ModulePlayer& p) {
    m.out8(pc::PIT_CONTROL_PORT, pc::PIT_CHANNEL0_RATE_GENERATOR);
    const uint16_t n = uint16_t(p.pit_count_per_tick / PIT_CLOCKS_PER_MS);
    p.subticks_per_tick = n;
    p.subticks_pre_tick = uint16_t(n - 1);
    const uint16_t divisor = uint16_t(p.pit_count_per_tick / n);
    m.out8(pc::PIT_CHANNEL0_PORT, uint8_t(divisor));
    m.out8(pc::PIT_CHANNEL0_PORT, uint8_t(divisor >> 8));
}

int active_channels(const ModulePlayer& p) { return std::min<int>(p.channel_count, MAX_CHANNELS); }

}  // namespace

void set_tempo(pc::Machine& m, ModulePlayer& p, uint8_t tempo) {
    // Tempos below 46 would need more than 16 bits of PIT count per tick.
    const uint32_t t = std::max(tempo, SLOWEST_TEMPO);
    if (p.tempo_constant == 0) p.tempo_constant = TEMPO_CONSTANT;
    p.pit_count_per_tick = uint16_t(p.tempo_constant / t);
    program_timer(m, p);
}

void timer_start(pc::Machine& m, ModulePlayer& p) {
    p.pit_count_per_tick = START_PIT_COUNT_PER_TICK;
    p.tempo_constant = TEMPO_CONSTANT;
    m.out8(pc::PIC_MASTER_MASK_PORT, 0xFF);
    program_timer(m, p);
    build_note_freq_table(p.note_freq_table, p.period_numerator);
    if (!p.interrupt_handler_registered) {
        ModulePlayer* player = &p;
        p.interrupt_handler = m.register_native(
            "music:player_interrupt", [player](pc::Machine& mm, pc::Regs&) { player_interrupt(mm, *player); });
        p.interrupt_handler_registered = true;
    }
    pc::Regs r;
    r.set_ax(0x2500 | TIMER_VECTOR);  // DOS: set interrupt vector
    r.ds = p.interrupt_handler.segment;
    r.set_dx(p.interrupt_handler.offset);
    m.int86(0x21, r);
    m.out8(pc::PIC_MASTER_MASK_PORT, uint8_t(p.saved_pic_mask & ~1u));
}

void player_interrupt(pc::Machine& m, ModulePlayer& p) {
    m.out8(pc::PIC_MASTER_PORT, pc::PIC_NON_SPECIFIC_EOI);
    ++p.subtick_counter;
    if (p.subtick_counter == p.subticks_pre_tick) {
        ++p.tick_count;
        for (int ch = 0; ch < active_channels(p); ++ch) gus_ramp_down(m, p, ch);
        return;
    }
    if (p.subtick_counter != p.subticks_per_tick) return;
    p.subtick_counter = 0;
    // The tick may take several PIT periods; a timer interrupt that nests
    // meanwhile only counts.
    m.sti();
    const int channels = active_channels(p);
    for (int ch = 0; ch < channels; ++ch) gus_update_voice(m, p, ch);
    sequencer_step(m, p);
    m.cpu_spend(m.costs().player_tick_cycles + uint64_t(channels) * m.costs().player_channel_cycles);
}

}  // namespace sg
