// The cost table: what the default machine (a 486DX4 at 100 MHz with a
// local-bus VGA card and an ISA sound card) spends on each kind of work. CPU
// work is counted in cycles and scales with the CPU speed setting; bus work is
// counted in nanoseconds and does not. The show's hot routines charge their
// work from here through Machine::cpu_spend / Machine::bus_spend_ns, once per
// span, row or call. Tune the figures with the show's timeline, not by guess.
#pragma once

#include <cstdint>

namespace sg::pc {

struct CostTable {
    uint64_t cpu_hz = 100'000'000;  // the default machine's core clock

    // ---- bus work, nanoseconds ----
    uint32_t isa_port_ns = 1'000;        // one 8-bit access to an ISA card (GF1, port 300h)
    uint32_t vga_port_ns = 300;          // one access to a VGA register on the local bus
    uint32_t vga_write_ns_per_byte = 25; // CPU writes into video memory
    uint32_t vga_read_ns_per_byte = 60;  // CPU reads from video memory
    uint32_t ram_copy_ns_per_byte = 12;  // rep movsd between RAM buffers (incl. XMS)
    uint32_t pic_pit_port_ns = 1'000;    // PIC and PIT ports sit on the ISA side too

    // ---- fixed overheads, cycles ----
    uint32_t interrupt_entry_cycles = 120;  // int/iret, pushes and pops around a handler
    uint32_t bios_call_cycles = 300;        // a software interrupt into BIOS or DOS
    uint32_t far_call_cycles = 40;          // call far / retf into a driver entry
    uint32_t dos_read_cycles_per_byte = 4;  // DOS copying a read into the caller's buffer
    uint32_t dos_file_call_cycles = 20'000; // open, close or seek on the hard disk's cache

    // ---- the show's routines, cycles per item ----
    // archive
    uint32_t lzw_code_cycles = 60;          // decode one code (plus the per-byte cost)
    uint32_t lzw_byte_cycles = 6;           // one output byte pushed and popped
    // video services and combiners
    uint32_t blend_pixel_cycles = 4;        // one mix-table lookup and store
    uint32_t scale_pixel_cycles = 3;        // one pixel of the centred zoom
    uint32_t fill_byte_cycles = 1;          // rep stosd, per byte (wipes, clears)
    uint32_t plane_copy_byte_cycles = 3;    // copy into one plane, per byte
    uint32_t palette_component_cycles = 12; // one component of a palette blend
    // 3D engine
    uint32_t transform_vertex_cycles = 220; // rotate and project one vertex
    uint32_t face_setup_cycles = 260;       // cull, shade and sort-key one face
    uint32_t sort_compare_cycles = 12;      // one comparison of the Shell sort
    uint32_t triangle_setup_cycles = 400;   // corner sort and edge slopes of a filler
    uint32_t span_setup_cycles = 40;        // start of one span
    uint32_t gouraud_pixel_cycles = 3;      // one Gouraud pixel
    uint32_t texture_pixel_cycles = 5;      // one textured pixel
    uint32_t shade_pixel_cycles = 5;        // one pixel of the shade pass over texels
    uint32_t render_face_cycles = 150;      // corner coordinates and shades of one face
    uint32_t normal_vertex_cycles = 180;    // light or environment value of one normal
    // music (inside the timer interrupt)
    uint32_t player_tick_cycles = 2'000;    // sequencer bookkeeping of one tick
    uint32_t player_channel_cycles = 400;   // one channel's effects in one tick
    // parts: per-pixel work of the effect loops
    uint32_t effect_pixel_cycles = 4;       // a typical table-driven per-pixel effect
    uint32_t effect_row_cycles = 40;        // per-row set-up of such a loop
};

}  // namespace sg::pc
