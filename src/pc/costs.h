// The cost table: what the default machine (a 486DX4 at 100 MHz on a 33 MHz
// local bus, with a local-bus VGA card and an ISA sound card) spends on each
// kind of work. CPU work is counted in cycles and scales with the CPU speed
// setting; bus work is counted in nanoseconds and does not. The show's shared
// services (the archive, the video services, the 3D engine, the player)
// charge their work from here through Machine::cpu_spend and
// Machine::charge_bus, once per span, row or call; the parts' own loops
// charge theirs from show/part_costs.h.
//
// Bus accesses are charged per access of the width the routine makes (a byte
// store into a plane costs what a dword store costs, for a quarter of the
// bytes). The figures:
//  - The 33 MHz local bus needs at least two bus clocks, 60 ns, for one
//    write cycle; the card's wait states come on top. The write rates the
//    1995 video card FAQ's VIDSPEED tables give for the fast VLB chipsets
//    (ET4000/W32p, CL-GD5434, S3-864, ARK1000) in the 256-colour modes lie
//    around 10-14 MB/s for byte writes, 20-28 MB/s for word writes and
//    30-40 MB/s for dword writes, and reads at a third to a half of that:
//    90 ns a byte or word write, 120 ns a dword write, 180 ns a byte or word
//    read and 240 ns a dword read model such a card.
//  - Stores to RAM (rep stos) pass the 486's write buffer at one bus write
//    each, two bus clocks: 60 ns whatever their width.
//  - Moves between RAM buffers (rep movs) add the load: a cache line fill
//    of 16 bytes in 2-1-1-1 bus clocks (150 ns), so about 40 ns a dword
//    read; with the store, 100 ns a dword and 75 ns a byte or word.
#pragma once

#include <cstdint>

namespace sg::pc {

// The width of one memory access.
enum class Access : uint8_t { byte8 = 1, word16 = 2, dword32 = 4 };

// What one access of each width costs, in nanoseconds.
struct AccessCosts {
    uint32_t byte8_ns, word16_ns, dword32_ns;
    constexpr uint32_t ns(Access width) const {
        return width == Access::byte8 ? byte8_ns : width == Access::word16 ? word16_ns : dword32_ns;
    }
};

// The accesses that `bytes` bytes take at one width (a last partial one counts).
constexpr uint64_t accesses_of(uint64_t bytes, Access width) {
    return (bytes + uint64_t(width) - 1) / uint64_t(width);
}

// The kinds of bus work.
enum class BusWork : uint8_t { video_write, video_read, ram_store, ram_move };

struct CostTable {
    uint64_t cpu_hz = 100'000'000;  // the default machine's core clock

    // ---- bus work, nanoseconds ----
    uint32_t isa_port_ns = 1'000;        // one 8-bit access to an ISA card (GF1, port 300h)
    uint32_t vga_port_ns = 300;          // one access to a VGA register on the local bus
    uint32_t pic_pit_port_ns = 1'000;    // PIC and PIT ports sit on the ISA side too
    AccessCosts video_write{90, 90, 120};  // CPU writes into video memory
    AccessCosts video_read{180, 180, 240}; // CPU reads from video memory
    AccessCosts ram_store{60, 60, 60};     // rep stos into RAM (fills and clears)
    AccessCosts ram_move{75, 75, 100};     // rep movs between RAM buffers (incl. XMS)

    constexpr const AccessCosts& bus(BusWork work) const {
        return work == BusWork::video_write  ? video_write
               : work == BusWork::video_read ? video_read
               : work == BusWork::ram_store  ? ram_store
                                              : ram_move;
    }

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
    uint32_t plane_copy_byte_cycles = 3;    // gathering every fourth byte for a plane, per byte
    uint32_t palette_component_cycles = 12; // one component of a palette blend
    uint32_t lay_over_pixel_cycles = 4;     // one test and store of the non-zero lay-over
    uint32_t lay_over_run_cycles = 40;      // set-up of one of its runs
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
};

}  // namespace sg::pc
