// The timer interrupt that drives playback. The PIT's channel 0 is set to
// about 1 kHz; a player tick is N of its interrupts (N = 18..20 at the usual
// tempos), with a pre-tick one interrupt earlier that fades the voices about
// to restart. The vector is hooked through DOS and put back by a direct
// write into the vector table when the music stops.
#pragma once

#include <cstdint>

#include "music/player.h"
#include "pc/machine.h"

namespace sg {

constexpr uint32_t TEMPO_CONSTANT = 2'983'000;  // PIT clocks per tick x tempo (2.5 s x 1,193,200)
constexpr uint8_t START_TEMPO = 125;
constexpr uint16_t START_PIT_COUNT_PER_TICK = 23'864;  // TEMPO_CONSTANT / 125
constexpr uint16_t PIT_CLOCKS_PER_MS = 1193;
// The slowest tempo whose tick length fits the 16-bit PIT count: slower
// tempos are played at this one.
constexpr uint8_t SLOWEST_TEMPO = 46;

constexpr uint8_t TIMER_VECTOR = 0x08;

// Sets the tick length for a tempo (ticks of 2.5 / tempo seconds): the PIT
// period D and the N interrupts a tick lasts, N x D close to the tick.
void set_tempo(pc::Machine& m, ModulePlayer& p, uint8_t tempo);
// The timer half of music_start: tempo 125, note table, vector and IRQ 0.
void timer_start(pc::Machine& m, ModulePlayer& p);
// The IRQ 0 handler.
void player_interrupt(pc::Machine& m, ModulePlayer& p);

}  // namespace sg
