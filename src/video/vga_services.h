// VGA and machine services: mode changes, the unchained 320x400 mode,
// display start, palette loading and blending, retrace waits, copies from
// linear frames into the four planes, clearing video memory, and a byte of
// randomness from the DOS clock. Each reaches the card only through its
// ports, the BIOS and video memory, as the PC program does.
#pragma once

#include <cstdint>
#include <span>

#include "pc/machine.h"
#include "video/palette.h"
#include "video/video_services.h"

namespace sg {

// (hundredths mod 16) * 16 + seconds / 16 of the DOS time of day: 0..243,
// the low four bits 0..3.
uint8_t random_byte_from_clock(pc::Machine& m);

// Map Mask := 0Fh, then 65,536 zero bytes at A000h:0000.
void clear_vga_planes(pc::Machine& m);

// Mode 13h made into 320x400 with four planes, 80 bytes a line in each:
// 400 distinct lines, byte addressing, chain-4 off; video memory cleared.
void set_unchained_mode(pc::Machine& m);

// The display start at a line: `line_x16` is the line number times 16 (the
// low four bits ignored); start address = (line_x16 / 16) * 80, low byte
// first. No retrace wait: the card takes it up at its next retrace.
void set_display_start(pc::Machine& m, uint16_t line_x16);

// The whole DAC from entry 0.
void set_palette(pc::Machine& m, const Palette& palette);
void set_palette_black(pc::Machine& m);
// Loads A + (B - A) * t / 256 per component, in 8-bit register arithmetic
// (the difference as a signed byte, the product mod 65,536, its high byte
// added mod 256): t = 0 gives A, t = 256 gives B, and t between
// rounds towards minus infinity. The result stays in vs.blend_scratch.
void set_palette_blend(pc::Machine& m, VideoServices& vs, const Palette& a, const Palette& b,
                       uint16_t t);

void set_mode_13h(pc::Machine& m);
// Mode 13h with both sync polarities negative (Miscellaneous Output bits 7
// and 6 set), which tells the monitor 480 lines; the timing stays mode 13h's.
void set_mode_13h_sync480(pc::Machine& m);
void set_mode_12h(pc::Machine& m);

// The sequencer's Map Mask: the planes (bit p for plane p) that CPU writes to
// video memory reach in the planar modes.
void set_map_mask(pc::Machine& m, uint8_t planes);

// Polls Input Status 1 until the vertical retrace starts and then until it
// ends; called during a retrace it returns at the end of that one.
void wait_retrace(pc::Machine& m);

// Bytes gathered for one plane (every fourth byte of a linear picture) and
// stored one at a time at plane offset `offset` of the planes the map mask
// selects, wrapping from 65,535 to 0 as the 16-bit offset does; charges the
// gather and the byte stores.
void store_plane_bytes(pc::Machine& m, uint32_t offset, std::span<const uint8_t> bytes);

// For plane p (Map Mask 1 << p), row r < rows, j < 79:
// plane byte dest + r * (79 + extra_step) + j := source[320 r + 4 j + p].
// Source columns 316..319 are not copied; the planar offset wraps at 64 KB.
void copy_linear_to_planes(pc::Machine& m, uint32_t source_linear, uint16_t dest_offset,
                           uint16_t extra_step, uint16_t rows);
// For plane p: plane byte dest + j := frame[4 j + p], j < 16,000.
void copy_frame_to_planes(pc::Machine& m, uint32_t frame_linear, uint16_t dest_offset);

}  // namespace sg
