// The VGA card with its video BIOS and VESA BIOS extension: video memory
// (four 64 KB planes behind the window at A000h, the text buffer at B8000h,
// a linear frame buffer for the VESA mode), its registers (3B0h..3DFh),
// INT 10h, and the scanout that makes a picture for the monitor at every
// vertical retrace.
//
// Units, one file each: vga.cpp (CPU access to video memory), vga_registers.cpp
// (ports and the frame timing on the virtual clock), vga_bios.cpp (INT 10h),
// vesa_bios.cpp (INT 10h AH = 4Fh), vga_scanout.cpp (memory to picture);
// plane_stores.cpp holds the bulk stores that vga.cpp's block writes use.
//
// Video memory is one array in which the four planes are interleaved: plane p
// of planar offset o is byte 4o + p. The 32 bits at 4o are the four latches'
// worth of one planar offset, and the VESA mode's linear frame buffer is the
// same array read byte by byte, as on the SVGA cards of the time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/host_hooks.h"
#include "pc/plane_stores.h"
#include "pc/port_map.h"
#include "pc/regs.h"
#include "pc/vga_registers.h"

namespace sg::pc {

class Machine;

constexpr uint32_t VGA_PLANE_BYTES = 65536;
constexpr uint32_t VGA_MEMORY_BYTES = 1u << 20;  // 1 MB; the planes are its first 256 KB
constexpr uint16_t VESA_MODE_640X480X256 = 0x101;

// The video BIOS's fields in the BIOS data area (0040h:0049h on).
namespace vga_bda {
constexpr uint32_t BDA_VIDEO_MODE = 0x449;
constexpr uint32_t BDA_COLUMNS = 0x44A;
constexpr uint32_t BDA_PAGE_BYTES = 0x44C;
constexpr uint32_t BDA_PAGE_START = 0x44E;
constexpr uint32_t BDA_CURSOR_POSITIONS = 0x450;  // 8 pages x (column, row)
constexpr uint32_t BDA_CURSOR_SHAPE = 0x460;      // end line, start line
constexpr uint32_t BDA_ACTIVE_PAGE = 0x462;
constexpr uint32_t BDA_CRTC_PORT = 0x463;
constexpr uint32_t BDA_ROWS_MINUS_ONE = 0x484;
constexpr uint32_t BDA_CHARACTER_HEIGHT = 0x485;
constexpr uint32_t BDA_VIDEO_CONTROL = 0x487;  // bit 7: the last mode set kept video memory
}  // namespace vga_bda

// The frame timing of the programmed mode, from the CRTC and clock registers.
struct VgaTiming {
    uint32_t total_lines = 449;     // vertical total + 2
    uint32_t display_lines = 400;   // vertical display end + 1
    uint32_t retrace_start = 412;   // first line of the vertical retrace
    uint32_t retrace_end = 414;     // first line after it
    uint32_t dots_per_line = 800;
    uint32_t display_dots = 640;    // dots of a line with the display enabled
    uint32_t dot_clock_hz = 25'175'000;
    int64_t line_fine = 0;          // one scan line in 2^-20 PIT clocks
    int64_t display_fine = 0;       // the displayed part of a line, the same units

    double refresh_hz() const {
        return double(dot_clock_hz) / (double(dots_per_line) * double(total_lines));
    }
    bool operator==(const VgaTiming&) const = default;
};

class Vga {
public:
    explicit Vga(Machine& machine);
    ~Vga();

    // ---- the card as the Machine reaches it ---------------------------------
    // CPU access to A0000h..BFFFFh. Reads load the latches.
    uint8_t mem_read(uint32_t linear);
    void mem_write(uint32_t linear, uint8_t value);
    // The same as a run of mem_write / mem_read at increasing addresses, with
    // fast paths for the VESA window, chain-4 and single-plane writes.
    void write_block(uint32_t linear, const uint8_t* bytes, uint32_t count);
    void read_block(uint32_t linear, uint8_t* bytes, uint32_t count);
    // Ports 3B0h..3DFh. Of them only the DAC's data port takes writes
    // whose effect does not depend on the time they are made at.
    uint8_t port_in(uint16_t port);
    void port_out(uint16_t port, uint8_t value);
    bool port_writes_timeless(uint16_t port) const { return port == vga_port::DAC_DATA; }
    void port_out_run(uint16_t port, const uint8_t* bytes, std::size_t count);

    // The start of the next vertical retrace; on_event latches the display
    // start for the next frame and hands the picture to the monitor.
    uint64_t next_event_time() const;
    void on_event(uint64_t t);

    // BIOS teletype output at the cursor (CR, LF, BEL, BS; scrolls at the
    // bottom), used by DOS function 09h. Writes the text screen; in a
    // graphics mode only the cursor moves.
    void tty_write(uint8_t ch);
    // Text mode page 0: row 0..24 as 80 CP437 characters.
    std::string text_row(int row);
    // The BIOS mode number (0040:0049); FFh while a VESA mode is set.
    uint8_t bios_mode() const { return bios_mode_; }
    // The VESA mode set through 4F02h, or 0 in a standard VGA mode.
    uint16_t vesa_mode() const { return vesa_mode_; }

    // ---- scanout --------------------------------------------------------------
    // A picture of what the card shows now: memory, CRTC (with the display
    // start latched at the last retrace), attribute controller and DAC.
    // Sizes: text 80x25 with 9-dot cells 720x400; mode 13h 320x400 (every
    // line twice, as the CRTC sends it); the unchained mode 320x400; mode 12h
    // and the VESA mode 640x480. The reference stays valid until the next
    // scan (a retrace with a monitor attached scans too).
    const Picture& scan_out();
    // The last picture handed to the monitor (empty without a monitor).
    const Picture& last_picture() const { return last_picture_; }
    uint64_t frames() const { return frames_; }  // retraces so far

    // ---- inspection, for tests ------------------------------------------------
    uint8_t plane_byte(int plane, uint16_t offset) const { return vram_[4u * offset + (plane & 3)]; }
    std::span<const uint8_t> memory() const { return vram_; }
    uint8_t sequencer(int index) const { return seq_[index & 7]; }
    uint8_t crtc(int index) const { return crtc_[index % vga_reg::CRTC_COUNT]; }
    uint8_t graphics(int index) const { return gc_[index % vga_reg::GC_COUNT]; }
    uint8_t attribute(int index) const { return ac_[index % vga_reg::AC_COUNT]; }
    uint8_t misc_output() const { return misc_; }
    std::array<uint8_t, 3> dac(int index) const;
    uint16_t start_address() const;
    uint16_t displayed_start() const { return latched_start_; }
    uint32_t vesa_window_base() const { return window_base_; }
    const VgaTiming& timing() const { return timing_; }
    // The scan line the CRTC is on at virtual time t (t not before the last
    // retrace), and whether it is in the vertical retrace.
    uint32_t scan_line_at(uint64_t t) const;
    bool in_vertical_retrace(uint64_t t) const;
    // The first PIT clock after t at which in_vertical_retrace may answer
    // otherwise than at t (the frame timing as it stands, the next retrace
    // event not yet taken): a program polling the retrace bit sees the same
    // bit at every read before it.
    uint64_t vertical_retrace_edge_after(uint64_t t) const;

private:
    // vga.cpp
    bool window_offset(uint32_t linear, uint32_t& offset) const;
    void write_planes(uint32_t planar, uint8_t value, uint8_t plane_enable);
    uint8_t read_planes(uint32_t planar, int plane);
    void update_write_path();
    // vga_registers.cpp
    void map_ports();
    VgaTiming compute_timing() const;
    void retime();
    uint32_t locate(int64_t t_fine, int64_t& into_line) const;
    int64_t now_fine() const;
    bool crtc_at(uint16_t port) const;
    // vga_bios.cpp
    void int10(Machine& m, Regs& r);
    bool set_mode(uint8_t mode, bool keep_memory);
    void load_default_dac(bool colours_256);
    void load_registers(uint8_t misc, const uint8_t* seq, const uint8_t* crtc, const uint8_t* gc,
                        const uint8_t* ac);
    void load_text_font();
    void set_cursor(int row, int col);
    void scroll_up();
    // vesa_bios.cpp
    void install_vesa_rom();
    void vesa(Machine& m, Regs& r);
    bool vesa_set_mode(uint16_t mode);
    void vesa_window_call(Regs& r);
    // vga_scanout.cpp
    void scan_text(Picture& p, const std::array<uint32_t, 256>& rgb);
    void scan_planar16(Picture& p, const std::array<uint32_t, 256>& rgb);
    void scan_256(Picture& p, const std::array<uint32_t, 256>& rgb);
    void scan_vesa(Picture& p, const std::array<uint32_t, 256>& rgb);
    uint32_t attribute_colour(uint8_t colour) const;

    Machine& machine_;
    std::vector<uint8_t> vram_;

    // Registers.
    uint8_t misc_ = 0x67;
    uint8_t seq_index_ = 0;
    std::array<uint8_t, 8> seq_{};
    uint8_t crtc_index_ = 0;
    std::array<uint8_t, vga_reg::CRTC_COUNT> crtc_{};
    uint8_t gc_index_ = 0;
    std::array<uint8_t, vga_reg::GC_COUNT> gc_{};
    uint8_t ac_index_ = vga_reg::AC_PALETTE_ADDRESS_SOURCE;
    bool ac_data_next_ = false;  // the 3C0h flip-flop; reading Input Status 1 clears it
    std::array<uint8_t, vga_reg::AC_COUNT> ac_{};
    uint8_t feature_control_ = 0;

    // DAC: 6-bit R, G, B of 256 colours.
    std::array<uint8_t, 768> dac_{};
    uint8_t pel_mask_ = 0xFF;
    uint8_t dac_write_index_ = 0;
    uint8_t dac_read_index_ = 0;
    uint8_t dac_write_component_ = 0;
    uint8_t dac_read_component_ = 0;
    bool dac_reading_ = false;  // the last index written was the read index (3C7h reads 3)

    // The write path, derived from the graphics controller.
    uint32_t latch_ = 0;
    bool passthrough_ = true;  // write mode 0 without rotate, set/reset, logic op or bit mask
    PlaneStorePath plane_store_path_ = best_plane_store_path();

    // VESA.
    uint16_t vesa_mode_ = 0;
    uint32_t window_base_ = 0;   // linear frame buffer byte at A000:0000
    uint16_t window_position_ = 0;
    FarPtr window_function_{};  // the mode information's far pointer to the window call

    // BIOS state.
    uint8_t bios_mode_ = 0x03;
    int cursor_row_ = 0;
    int cursor_col_ = 0;

    // Timing: fine time counts 2^-20 PIT clocks. retrace0_fine_ is when the
    // last vertical retrace started (the phase origin of the frame).
    VgaTiming timing_;
    int64_t retrace0_fine_ = 0;
    // The scan line last located and when it started: a program polling
    // Input Status 1 moves on a line at a time, so the next read usually
    // needs no division.
    mutable int64_t located_line_start_ = INT64_MIN;
    mutable uint32_t located_line_ = 0;
    uint16_t latched_start_ = 0;
    uint64_t frames_ = 0;

    Picture picture_;
    Picture last_picture_;
};

}  // namespace sg::pc
