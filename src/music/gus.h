// The GF1 device layer: finding and resetting the card, its DRAM, the upload
// of a module's samples, and turning a channel's state into voice register
// writes once per player tick. Everything goes through the card's ports at
// `gus_base`; with no card there, the writes go nowhere and nothing breaks.
#pragma once

#include <cstdint>

#include "music/player.h"
#include "pc/machine.h"

namespace sg {

// Ports, relative to gus_base.
constexpr uint16_t GUS_MIX_CONTROL = 0x000;
constexpr uint16_t GUS_VOICE_SELECT = 0x102;
constexpr uint16_t GUS_REGISTER_SELECT = 0x103;
constexpr uint16_t GUS_DATA_LOW = 0x104;   // a 16-bit write here sets a 16-bit register
constexpr uint16_t GUS_DATA_HIGH = 0x105;  // 8-bit registers
constexpr uint16_t GUS_DRAM_DATA = 0x107;
// Read six times as a settling delay after register writes; nothing answers there.
constexpr uint16_t GUS_DELAY_PORT = 0x300;
constexpr int GUS_DELAY_READS = 6;
constexpr uint16_t GUS_BASE_NOT_FOUND = 0x270;  // where the search leaves gus_base

// GF1 registers (write numbers; a read uses the number + 80h).
constexpr uint8_t GF1_VOICE_CONTROL = 0x00;  // 3 stop, 0 play once, 08h loop forward
constexpr uint8_t GF1_FREQUENCY = 0x01;      // 16 bits: source samples per output frame x 1024
constexpr uint8_t GF1_LOOP_START_HIGH = 0x02;
constexpr uint8_t GF1_LOOP_START_LOW = 0x03;
constexpr uint8_t GF1_END_HIGH = 0x04;
constexpr uint8_t GF1_END_LOW = 0x05;
constexpr uint8_t GF1_RAMP_RATE = 0x06;
constexpr uint8_t GF1_RAMP_START = 0x07;  // lower bound, high byte of a volume word
constexpr uint8_t GF1_RAMP_END = 0x08;    // upper bound
constexpr uint8_t GF1_CURRENT_VOLUME = 0x09;
constexpr uint8_t GF1_CURRENT_HIGH = 0x0A;
constexpr uint8_t GF1_CURRENT_LOW = 0x0B;
constexpr uint8_t GF1_PAN = 0x0C;             // 0 left .. 15 right
constexpr uint8_t GF1_VOLUME_CONTROL = 0x0D;  // 3 stop ramp, 40h ramp down, 0 ramp up
constexpr uint8_t GF1_ACTIVE_VOICES = 0x0E;
constexpr uint8_t GF1_DRAM_ADDRESS_LOW = 0x43;   // bits 15..0
constexpr uint8_t GF1_DRAM_ADDRESS_HIGH = 0x44;  // bits 23..16
constexpr uint8_t GF1_RESET = 0x4C;              // 0 reset, 1 run, 7 run + DAC + IRQs
constexpr uint8_t GF1_READ = 0x80;

constexpr uint8_t GF1_VOICE_STOP = 0x03;
constexpr uint8_t GF1_RAMP_STOP = 0x03;
constexpr uint8_t GF1_RAMP_DOWN = 0x40;
constexpr uint8_t GF1_RAMP_UP = 0x00;
constexpr uint8_t GF1_RAMP_RATE_PLAYER = 0x14;  // every frame, 20 volume steps
constexpr uint8_t GF1_FOURTEEN_VOICES = 0xCD;   // 13 + 1 active voices: 44,100 Hz
constexpr int GF1_VOICES = 32;

// GF1 address registers: the high one holds A >> 7, the low one (A & 7Fh) << 9.
constexpr uint16_t gus_address_high(uint32_t a) { return uint16_t(a >> 7); }
constexpr uint16_t gus_address_low(uint32_t a) { return uint16_t((a & 0x7Fu) << 9); }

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
