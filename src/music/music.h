// The music's control operations: everything the rest of the show calls.
// Each is a far call into the player (and so a safe point); the player's
// state lives in the ModulePlayer the show owns, the Module in the module
// area where the driver decoded it.
//
// Calling order: music_command code 20h with the module's segment (finds and
// resets the card, uploads the samples), then music_start (hooks the timer).
// Ticks, positions and the master volume may be read or set at any time
// after that; music_stop puts timer, vector and mask back and may be called
// any number of times.
#pragma once

#include <cstdint>

#include "music/module.h"
#include "music/player.h"
#include "pc/machine.h"

namespace sg {

// music_command's codes and result words.
constexpr uint8_t MUSIC_LOAD_MODULE = 0x20;
constexpr int MUSIC_COMMAND_CODES = 0x30;
constexpr uint16_t MUSIC_DONE = 0;
constexpr uint16_t MUSIC_INVALID_COMMAND = 3;
constexpr uint16_t MUSIC_PROCESSOR_TOO_OLD = 8;

struct MusicCommandResult {
    uint16_t result = MUSIC_DONE;
    bool error = false;  // the carry flag: set for results 3 and 8
};

// Runs a command of the player's command table. Code 20h takes the module at
// `module_segment` (a real-mode segment, MODULE_AREA_SEGMENT for the module
// area) into use; codes 00h..05h, 08h and 10h..12h do nothing; the others,
// and every code from 30h, are invalid. A processor below the 80386 fails
// every command with result 8.
MusicCommandResult music_command(pc::Machine& m, ModulePlayer& p, uint8_t code, uint16_t module_segment = 0);
// Goes on at the next order entry, row 0, and starts the timer at tempo 125.
void music_start(pc::Machine& m, ModulePlayer& p);
// Continues at entry `entry_minus_one` + 1, row 0, once the current row's
// countdown runs out; FFFFh restarts the song.
void music_set_order(pc::Machine& m, ModulePlayer& p, uint16_t entry_minus_one);
// Timer, vector 08h and PIC mask as code 20h found them, every voice silent.
void music_stop(pc::Machine& m, ModulePlayer& p);
uint32_t music_get_ticks(pc::Machine& m, ModulePlayer& p);
void music_set_ticks(pc::Machine& m, ModulePlayer& p, uint32_t ticks);
// Order entry (low 8 bits) in the high byte, the next row to be read in the
// low byte; compare as one unsigned number.
uint16_t music_get_position(pc::Machine& m, ModulePlayer& p);
// The same position read from the player's state as it stands, without the
// call's cost or its interrupt lock (for observers outside the show).
uint16_t song_position(const ModulePlayer& p);
void music_set_master_volume(pc::Machine& m, ModulePlayer& p, uint8_t volume);

// Charges the calls of music_get_ticks or music_get_position that a poll
// makes before the next event, which read what the call before read (only
// the timer interrupt moves the ticks and the position); for the waits
// below.
void music_skip_unchanged_calls(pc::Machine& m);

// A busy wait: calls music_get_ticks until `done(ticks)` holds and returns
// those ticks, the same calls at the same virtual times as the loop written
// out, with the calls between two events taken in one go. `done` depends on
// the ticks alone.
template <class Done>
uint32_t music_wait_ticks(pc::Machine& m, ModulePlayer& p, Done done) {
    for (;;) {
        const uint32_t ticks = music_get_ticks(m, p);
        if (done(ticks)) return ticks;
        music_skip_unchanged_calls(m);
    }
}

// The same with music_get_position.
template <class Done>
uint16_t music_wait_position(pc::Machine& m, ModulePlayer& p, Done done) {
    for (;;) {
        const uint16_t position = music_get_position(m, p);
        if (done(position)) return position;
        music_skip_unchanged_calls(m);
    }
}

}  // namespace sg
