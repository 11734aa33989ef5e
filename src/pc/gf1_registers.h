// The GF1's ports, registers and register bits, named as the UltraSound
// Software Development Kit's GF1 chapter names them (its port and register
// lists, where the card's base is written 2X0h). The card (gf1.h), the show's
// device layer (music/gus.h) and the tests all take them from here.
#pragma once

#include <cstdint>

namespace sg::pc {

// ---- ports, as offsets from the card's base (2X0h, upper block 3X0h) --------
constexpr uint16_t GF1_PORT_MIX_CONTROL = 0x000;      // 2X0h
constexpr uint16_t GF1_PORT_IRQ_STATUS = 0x006;       // 2X6h
constexpr uint16_t GF1_PORT_VOICE_SELECT = 0x102;     // 3X2h: the voice number in bits 4..0
constexpr uint16_t GF1_PORT_REGISTER_SELECT = 0x103;  // 3X3h
constexpr uint16_t GF1_PORT_DATA_LOW = 0x104;         // 3X4h: a 16-bit write sets a 16-bit register
constexpr uint16_t GF1_PORT_DATA_HIGH = 0x105;        // 3X5h: 8-bit registers
constexpr uint16_t GF1_PORT_DRAM_IO = 0x107;          // 3X7h: the DRAM byte at the DRAM address
// The card decodes two blocks of 16 ports: base+0..0Fh and base+100h..10Fh.
constexpr uint16_t GF1_PORT_BLOCK_BYTES = 0x10;
constexpr uint16_t GF1_UPPER_PORT_BLOCK = 0x100;

// Mix control bits.
constexpr uint8_t GF1_MIX_LINE_IN_OFF = 0x01;
constexpr uint8_t GF1_MIX_LINE_OUT_OFF = 0x02;

// ---- registers (through the register select) -------------------------------
// Voice registers: written as 00h..0Fh for the selected voice, read as the
// same number + GF1_REG_READ.
constexpr uint8_t GF1_REG_VOICE_CONTROL = 0x00;
constexpr uint8_t GF1_REG_FREQUENCY_CONTROL = 0x01;  // 16 bits: source samples per output frame x 1024
constexpr uint8_t GF1_REG_START_HIGH = 0x02;         // loop start
constexpr uint8_t GF1_REG_START_LOW = 0x03;
constexpr uint8_t GF1_REG_END_HIGH = 0x04;
constexpr uint8_t GF1_REG_END_LOW = 0x05;
constexpr uint8_t GF1_REG_RAMP_RATE = 0x06;   // RRMMMMMM: step M every 8^R frames
constexpr uint8_t GF1_REG_RAMP_START = 0x07;  // lower bound, the high byte of a volume word
constexpr uint8_t GF1_REG_RAMP_END = 0x08;    // upper bound
constexpr uint8_t GF1_REG_CURRENT_VOLUME = 0x09;  // 16 bits: the 12-bit volume in bits 15..4
constexpr uint8_t GF1_REG_CURRENT_HIGH = 0x0A;    // the current location
constexpr uint8_t GF1_REG_CURRENT_LOW = 0x0B;
constexpr uint8_t GF1_REG_PAN_POSITION = 0x0C;    // 0 left .. 15 right
constexpr uint8_t GF1_REG_VOLUME_CONTROL = 0x0D;
constexpr uint8_t GF1_REG_ACTIVE_VOICES = 0x0E;
constexpr uint8_t GF1_REG_IRQ_SOURCE = 0x0F;
constexpr uint8_t GF1_VOICE_REGISTER_COUNT = 0x10;  // the voice registers are 00h..0Fh
constexpr uint8_t GF1_REG_READ = 0x80;
constexpr uint8_t gf1_read_number(uint8_t voice_register) { return uint8_t(GF1_REG_READ | voice_register); }
// Global registers.
constexpr uint8_t GF1_REG_DRAM_LOW = 0x43;   // DRAM address bits 15..0
constexpr uint8_t GF1_REG_DRAM_HIGH = 0x44;  // DRAM address bits 19..16 in bits 3..0
constexpr uint8_t GF1_REG_RESET = 0x4C;

constexpr uint8_t GF1_DRAM_HIGH_BITS = 0x0F;

// Voice control (00h) and volume control (0Dh) share their low bits.
constexpr uint8_t GF1_CTRL_STOPPED = 0x01;  // set by the card at the end
constexpr uint8_t GF1_CTRL_STOP = 0x02;
constexpr uint8_t GF1_CTRL_LOOP = 0x08;
constexpr uint8_t GF1_CTRL_BIDIRECTIONAL = 0x10;
constexpr uint8_t GF1_CTRL_DOWN = 0x40;
constexpr uint8_t GF1_CTRL_HALTED = GF1_CTRL_STOPPED | GF1_CTRL_STOP;

// Reset register bits.
constexpr uint8_t GF1_RESET_RUN = 0x01;  // 0 holds the card in reset
constexpr uint8_t GF1_RESET_DAC_ENABLE = 0x02;
constexpr uint8_t GF1_RESET_IRQ_ENABLE = 0x04;

// ---- voices ------------------------------------------------------------------
constexpr int GF1_VOICE_COUNT = 32;
constexpr uint8_t GF1_VOICE_NUMBER_BITS = 0x1F;  // of the voice select
// The active-voice register holds the count - 1 in bits 4..0 with bits 7..6
// set; fewer than 14 voices run as 14.
constexpr int GF1_MIN_ACTIVE_VOICES = 14;
constexpr uint8_t GF1_ACTIVE_VOICES_BITS = 0x1F;
constexpr uint8_t GF1_ACTIVE_VOICES_SET_BITS = 0xC0;
constexpr uint8_t gf1_active_voices_value(int voices) {
    return uint8_t(GF1_ACTIVE_VOICES_SET_BITS | ((voices - 1) & GF1_ACTIVE_VOICES_BITS));
}
constexpr int gf1_active_voices_of(uint8_t value) {
    const int voices = (value & GF1_ACTIVE_VOICES_BITS) + 1;
    return voices < GF1_MIN_ACTIVE_VOICES ? GF1_MIN_ACTIVE_VOICES : voices;
}

// ---- addresses ---------------------------------------------------------------
// A location register pair holds a 20-bit DRAM address and a 9-bit fraction
// as address x 512 + fraction, split at bit 16: the high register's bits
// 12..0 are address bits 19..7, the low register's bits 15..9 address bits
// 6..0 and bits 8..0 the fraction.
constexpr uint16_t GF1_LOCATION_HIGH_BITS = 0x1FFF;
constexpr int GF1_LOCATION_FRACTION_BITS = 9;
// (The card ignores the high register's bits 15..13.)
constexpr uint16_t gf1_location_high(uint32_t address) {
    return uint16_t(address >> (16 - GF1_LOCATION_FRACTION_BITS));
}
constexpr uint16_t gf1_location_low(uint32_t address, uint16_t fraction = 0) {
    return uint16_t((address << GF1_LOCATION_FRACTION_BITS) |
                    (fraction & ((1u << GF1_LOCATION_FRACTION_BITS) - 1)));
}
// The pair read back as address x 512 + fraction.
constexpr uint32_t gf1_location(uint16_t high, uint16_t low) {
    return uint32_t(high & GF1_LOCATION_HIGH_BITS) << 16 | low;
}

}  // namespace sg::pc
