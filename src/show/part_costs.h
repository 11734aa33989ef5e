// What the parts' own loops cost on the default machine (a 486DX4 at 100
// MHz), in CPU cycles: Machine::cpu_spend scales them with the CPU speed
// setting as it does every cycle count. The machine's costs (the bus, ports,
// interrupts, BIOS and DOS calls) are pc/costs.h; the shared services charge
// their own (the archive, the video services, the 3D engine, the player).
// A part whose loop is none of these charges the typical effect figures.
#pragma once

#include <cstdint>

namespace sg {

// A typical table-driven per-pixel effect: a load, a table look-up or a
// test, and a store.
constexpr uint32_t EFFECT_PIXEL_CYCLES = 4;
// The set-up of one row of such a loop: its source and destination
// addresses and counters.
constexpr uint32_t EFFECT_ROW_CYCLES = 40;
// One point of the swirl's ring copy (lodsw, the index move, the load at
// the rotated index, the store with a segment override: about 8 cycles),
// plus the line fills of its two 16-bit tables, which stream past the
// 8 KB cache at 16 bytes a fill (about 4 cycles a point).
constexpr uint32_t RING_POINT_CYCLES = 12;
// One pixel of the endless zoom: two adds with carry for the 8.16
// coordinates, the texel's address from their integer bytes, the load,
// the transparent test and the store (about 8 cycles), plus the cache
// misses of a walk that crosses texel rows at an angle (about 2).
constexpr uint32_t ZOOM_PIXEL_CYCLES = 10;

}  // namespace sg
