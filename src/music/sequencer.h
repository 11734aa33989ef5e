// The pattern sequencer: once per player tick it counts down the row, reads
// the next row of cells when the count runs out (notes and the row part of
// the effects), runs the per-tick part of the effects on the other ticks, and
// moves through the order list. It works only on the channel states and the
// module in memory; the voice layer turns the result into register writes
// at the next tick, so a note read on a row sounds one tick later.
//
// Where a damaged module asks for something the tables cannot give, the
// sequencer does the nearest harmless thing (see each routine).
#pragma once

#include <cstdint>

#include "music/module.h"
#include "music/player.h"
#include "pc/machine.h"

namespace sg {

enum EffectColumn : int { COLUMN_A = 0, COLUMN_B = 1 };

// Effect commands (both columns).
constexpr uint8_t FX_ARPEGGIO = 0x00;
constexpr uint8_t FX_PORTAMENTO_UP = 0x01;
constexpr uint8_t FX_PORTAMENTO_DOWN = 0x02;
constexpr uint8_t FX_TONE_PORTAMENTO = 0x03;
constexpr uint8_t FX_VIBRATO = 0x04;
constexpr uint8_t FX_TONE_PORTAMENTO_VOLUME_SLIDE = 0x05;
constexpr uint8_t FX_VIBRATO_VOLUME_SLIDE = 0x06;
constexpr uint8_t FX_TREMOLO = 0x07;
constexpr uint8_t FX_SAMPLE_OFFSET = 0x09;
constexpr uint8_t FX_VOLUME_SLIDE = 0x0A;
constexpr uint8_t FX_POSITION_JUMP = 0x0B;
constexpr uint8_t FX_SET_VOLUME = 0x0C;
constexpr uint8_t FX_PATTERN_BREAK = 0x0D;
constexpr uint8_t FX_EXTENDED = 0x0E;
constexpr uint8_t FX_SPEED_TEMPO = 0x0F;
constexpr uint8_t FX_SET_PAN = 0x10;
constexpr uint8_t FX_RETRIGGER = 0x11;
// Extended sub-commands (high nibble of the parameter).
constexpr uint8_t FX_E_FINE_PORTAMENTO_UP = 0x1;
constexpr uint8_t FX_E_FINE_PORTAMENTO_DOWN = 0x2;
constexpr uint8_t FX_E_VIBRATO_WAVEFORM = 0x4;
constexpr uint8_t FX_E_SET_RATE = 0x5;
constexpr uint8_t FX_E_PATTERN_LOOP = 0x6;
constexpr uint8_t FX_E_TREMOLO_WAVEFORM = 0x7;
constexpr uint8_t FX_E_RETRIGGER_VOLUME = 0x9;
constexpr uint8_t FX_E_FINE_VOLUME_UP = 0xA;
constexpr uint8_t FX_E_FINE_VOLUME_DOWN = 0xB;
constexpr uint8_t FX_E_NOTE_CUT = 0xC;
constexpr uint8_t FX_E_NOTE_DELAY = 0xD;
constexpr uint8_t FX_E_PATTERN_DELAY = 0xE;

// Called once per tick, after the voice updates.
void sequencer_step(pc::Machine& m, ModulePlayer& p);
// Reads the row at row_offset and moves the song position on.
void process_row(pc::Machine& m, ModulePlayer& p);
// Goes to the next order entry (after the list's end, entry 0), row 0.
void next_order(pc::Machine& m, ModulePlayer& p);
// The row part of one effect of one column of a channel; `cell` is the cell
// being read (its note and instrument matter to effects 9, E5 and ED).
void start_effect(pc::Machine& m, ModulePlayer& p, int channel, EffectColumn column, uint8_t command,
                  uint8_t parameter, const PatternCell& cell);

// The tremolo's volume for a base volume, a waveform step and a depth.
uint8_t tremolo_volume(uint8_t base, int8_t wave, uint8_t depth);

}  // namespace sg
