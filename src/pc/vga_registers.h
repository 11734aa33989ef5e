// The VGA's ports, register indices and register bits, named as IBM's VGA
// technical reference names them (its register chapters: general, sequencer,
// CRT controller, graphics controller, attribute controller, DAC). The card
// (vga.h), the show's video services and the tests all take them from here.
#pragma once

#include <cstdint>

namespace sg::pc {

// I/O ports. The CRT controller and Input Status 1 answer at 3Dxh while
// Miscellaneous Output bit 0 is set (a colour card) and at 3Bxh otherwise.
namespace vga_port {
constexpr uint16_t FIRST = 0x3B0;  // the card decodes 3B0h..3DFh
constexpr uint16_t LAST = 0x3DF;
constexpr uint16_t CRTC_INDEX_MONO = 0x3B4;
constexpr uint16_t CRTC_DATA_MONO = 0x3B5;
constexpr uint16_t INPUT_STATUS_1_MONO = 0x3BA;  // reads; writes go to Feature Control
constexpr uint16_t ATTRIBUTE_ADDRESS_DATA = 0x3C0;  // index and data by turns
constexpr uint16_t ATTRIBUTE_DATA_READ = 0x3C1;
constexpr uint16_t MISC_OUTPUT_WRITE = 0x3C2;  // reads give Input Status 0
constexpr uint16_t INPUT_STATUS_0 = 0x3C2;
constexpr uint16_t SEQUENCER_INDEX = 0x3C4;
constexpr uint16_t SEQUENCER_DATA = 0x3C5;
constexpr uint16_t PEL_MASK = 0x3C6;
constexpr uint16_t DAC_READ_INDEX = 0x3C7;  // reads give the DAC state
constexpr uint16_t DAC_STATE = 0x3C7;
constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t DAC_DATA = 0x3C9;
constexpr uint16_t FEATURE_CONTROL_READ = 0x3CA;
constexpr uint16_t MISC_OUTPUT_READ = 0x3CC;
constexpr uint16_t GRAPHICS_INDEX = 0x3CE;
constexpr uint16_t GRAPHICS_DATA = 0x3CF;
constexpr uint16_t CRTC_INDEX = 0x3D4;
constexpr uint16_t CRTC_DATA = 0x3D5;
constexpr uint16_t INPUT_STATUS_1 = 0x3DA;  // reads; writes go to Feature Control
constexpr uint16_t FEATURE_CONTROL_WRITE = 0x3DA;
// The low four bits of a CRTC or Input Status 1 port, at 3Bxh or 3Dxh.
constexpr uint16_t CRTC_BLOCK_MASK = 0xFFF0;
constexpr uint16_t CRTC_BLOCK_COLOUR = 0x3D0;
constexpr uint16_t CRTC_INDEX_LOW = 0x4;
constexpr uint16_t CRTC_DATA_LOW = 0x5;
constexpr uint16_t INPUT_STATUS_1_LOW = 0xA;
}  // namespace vga_port

// Miscellaneous Output bits.
constexpr uint8_t VGA_MISC_COLOUR_ADDRESSES = 0x01;  // the CRTC at 3Dxh
constexpr uint8_t VGA_MISC_CLOCK_SELECT = 0x0C;      // bits 3..2: 0 = 25.175 MHz, 1 = 28.322 MHz
constexpr int VGA_MISC_CLOCK_SELECT_SHIFT = 2;
constexpr uint8_t VGA_MISC_SYNC_POLARITY = 0xC0;     // bits 7..6: 01 = 400 lines, 10 = 350, 11 = 480
// Input Status 0 bit 4: the monitor sense switch (a colour monitor is attached).
constexpr uint8_t VGA_INPUT_STATUS_0_SWITCH_SENSE = 0x10;
// Input Status 1 bits.
constexpr uint8_t VGA_STATUS_DISPLAY_DISABLED = 0x01;  // any blanking, vertical or horizontal
constexpr uint8_t VGA_STATUS_VERTICAL_RETRACE = 0x08;
// DAC state: the last index written was the read index.
constexpr uint8_t VGA_DAC_STATE_READING = 0x03;

namespace vga_reg {
// Sequencer (3C4h/3C5h)
constexpr int SEQ_CLOCKING_MODE = 0x01;  // bit 0 8-dot characters, bit 3 dot clock / 2, bit 5 screen off
constexpr int SEQ_MAP_MASK = 0x02;
constexpr int SEQ_CHARACTER_MAP = 0x03;
constexpr int SEQ_MEMORY_MODE = 0x04;  // bit 2 odd/even off, bit 3 chain-4
// CRTC (3D4h/3D5h)
constexpr int CRTC_HORIZONTAL_TOTAL = 0x00;
constexpr int CRTC_HORIZONTAL_DISPLAY_END = 0x01;
constexpr int CRTC_VERTICAL_TOTAL = 0x06;
constexpr int CRTC_OVERFLOW = 0x07;
constexpr int CRTC_PRESET_ROW_SCAN = 0x08;
constexpr int CRTC_MAXIMUM_SCAN_LINE = 0x09;  // bits 4..0 lines per row - 1, bit 6 line compare bit 9, bit 7 double scan
constexpr int CRTC_CURSOR_START = 0x0A;
constexpr int CRTC_CURSOR_END = 0x0B;
constexpr int CRTC_START_ADDRESS_HIGH = 0x0C;
constexpr int CRTC_START_ADDRESS_LOW = 0x0D;
constexpr int CRTC_CURSOR_LOCATION_HIGH = 0x0E;
constexpr int CRTC_CURSOR_LOCATION_LOW = 0x0F;
constexpr int CRTC_VERTICAL_RETRACE_START = 0x10;
constexpr int CRTC_VERTICAL_RETRACE_END = 0x11;  // bits 3..0 end, bit 7 protects 00h..07h
constexpr uint8_t CRTC_PROTECT = 0x80;           // 11h bit 7: 00h..07h read-only but 07h bit 4
constexpr int CRTC_VERTICAL_DISPLAY_END = 0x12;
constexpr int CRTC_OFFSET = 0x13;
constexpr int CRTC_UNDERLINE_LOCATION = 0x14;  // bit 6 doubleword addressing
constexpr int CRTC_MODE_CONTROL = 0x17;        // bit 5 address wrap, bit 6 byte mode
constexpr int CRTC_LINE_COMPARE = 0x18;
constexpr int CRTC_COUNT = 0x19;
// Graphics controller (3CEh/3CFh)
constexpr int GC_SET_RESET = 0x00;
constexpr int GC_ENABLE_SET_RESET = 0x01;
constexpr int GC_COLOR_COMPARE = 0x02;
constexpr int GC_DATA_ROTATE = 0x03;  // bits 2..0 rotate count, bits 4..3 logical operation
constexpr int GC_READ_MAP_SELECT = 0x04;
constexpr int GC_MODE = 0x05;  // bits 1..0 write mode, bit 3 read mode, bit 4 odd/even
constexpr int GC_MISCELLANEOUS = 0x06;  // bit 0 graphics, bits 3..2 memory map
constexpr int GC_COLOR_DONT_CARE = 0x07;
constexpr int GC_BIT_MASK = 0x08;
constexpr int GC_COUNT = 0x09;
// Attribute controller (3C0h/3C1h)
constexpr int AC_MODE_CONTROL = 0x10;  // bit 0 graphics, bit 2 line graphics, bit 3 blink, bit 6 8-bit colour, bit 7 P5/P4 select
constexpr int AC_OVERSCAN = 0x11;
constexpr int AC_COLOR_PLANE_ENABLE = 0x12;
constexpr int AC_HORIZONTAL_PANNING = 0x13;
constexpr int AC_COLOR_SELECT = 0x14;
constexpr int AC_COUNT = 0x15;
constexpr uint8_t AC_PALETTE_ADDRESS_SOURCE = 0x20;  // index bit 5: clear blanks the screen
}  // namespace vga_reg

}  // namespace sg::pc
