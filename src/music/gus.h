// The GF1 device layer: finding and resetting the card, its DRAM, the upload
// of a module's samples, and turning a channel's state into voice register
// writes once per player tick. Everything goes through the card's ports at
// `gus_base`; with no card there, the writes go nowhere and nothing breaks.
#pragma once

#include <cstdint>

#include "music/player.h"
#include "pc/gf1_registers.h"
#include "pc/machine.h"

namespace sg {

// The card's ports and registers are pc/gf1_registers.h's; what follows is
// this layer's own use of them.
// Read six times as a settling delay after register writes; nothing answers there.
constexpr uint16_t GUS_DELAY_PORT = 0x300;
constexpr int GUS_DELAY_READS = 6;
constexpr uint16_t GUS_BASE_NOT_FOUND = 0x270;  // where the search leaves gus_base

constexpr uint8_t GUS_VOICE_STOP = pc::GF1_CTRL_HALTED;   // voice control: stop at once
constexpr uint8_t GUS_RAMP_STOP = pc::GF1_CTRL_HALTED;    // volume control: stop the ramp
constexpr uint8_t GUS_RAMP_DOWN = pc::GF1_CTRL_DOWN;
constexpr uint8_t GUS_RAMP_UP = 0x00;
constexpr uint8_t GUS_RAMP_RATE_PLAYER = 0x14;  // every frame, 20 volume steps
// 14 active voices: the card mixes at 44,100 Hz.
constexpr uint8_t GUS_FOURTEEN_VOICES = pc::gf1_active_voices_value(14);
// The reset register as the driver leaves the card to play.
constexpr uint8_t GUS_RESET_PLAY = pc::GF1_RESET_RUN | pc::GF1_RESET_DAC_ENABLE | pc::GF1_RESET_IRQ_ENABLE;

void gus_delay(pc::Machine& m);
void gus_select_voice(pc::Machine& m, const ModulePlayer& p, uint8_t voice);
void gus_write8(pc::Machine& m, const ModulePlayer& p, uint8_t reg, uint8_t value);
void gus_write16(pc::Machine& m, const ModulePlayer& p, uint8_t reg, uint16_t value);
uint8_t gus_read8(pc::Machine& m, const ModulePlayer& p, uint8_t reg);

// Tries 210h..260h; leaves gus_base at 270h when no card answers.
bool gus_find_base(pc::Machine& m, ModulePlayer& p);
// Resets the card at gus_base, checks that its DRAM keeps a byte, and leaves
// the GF1 in reset.
bool gus_probe_port(pc::Machine& m, ModulePlayer& p);
void gus_init(pc::Machine& m, ModulePlayer& p);
void gus_dram_poke(pc::Machine& m, const ModulePlayer& p, uint32_t address, uint8_t value);
uint8_t gus_dram_peek(pc::Machine& m, const ModulePlayer& p, uint32_t address);
// Copies `length` bytes from PC memory to DRAM and repeats the last byte once
// more after them, so the card's interpolation past the end reads the sample.
void gus_upload_sample(pc::Machine& m, const ModulePlayer& p, uint32_t source_linear, uint16_t length,
                       uint32_t dram_address);
// Uploads the sample bytes of records 1..256 of the player's module.
void gus_upload_module_samples(pc::Machine& m, ModulePlayer& p);

// One PIT period before the tick: fades the voice of a channel whose note is
// about to restart.
void gus_ramp_down(pc::Machine& m, ModulePlayer& p, int channel);
// On every tick: restarts a pending note, then frequency, pan and volume.
void gus_update_voice(pc::Machine& m, ModulePlayer& p, int channel);
// The frequency control value of a channel (what register 01h receives).
uint16_t gus_frequency_control(const ModulePlayer& p, const ChannelState& c, uint8_t variant);

}  // namespace sg
