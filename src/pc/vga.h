// The VGA card with its video BIOS and VESA BIOS extension: video memory
// (four 64 KB planes behind the window at A000h, the text buffer at B8000h),
// its registers (3B0h..3DFh), INT 10h, and the scanout that makes a picture
// for the monitor at every vertical retrace.
#pragma once

#include <cstdint>
#include <string>

#include "pc/regs.h"

namespace sg::pc {

class Machine;

class Vga {
public:
    explicit Vga(Machine& machine);
    ~Vga();

    // CPU access to A0000h..BFFFFh.
    uint8_t mem_read(uint32_t linear);
    void mem_write(uint32_t linear, uint8_t value);
    // Ports 3B0h..3DFh.
    uint8_t port_in(uint16_t port);
    void port_out(uint16_t port, uint8_t value);

    // The start of the next vertical retrace; on_event scans the picture out
    // to the monitor and latches the display start for the next frame.
    uint64_t next_event_time() const;
    void on_event(uint64_t t);

    // BIOS teletype output at the cursor (CR, LF, BEL, BS; scrolls at the
    // bottom), used by DOS function 09h.
    void tty_write(uint8_t ch);
    // Text mode: row 0..24 of the screen as 80 CP437 characters.
    std::string text_row(int row);
    uint8_t bios_mode() const { return bios_mode_; }

private:
    void int10(Machine& m, Regs& r);
    void set_mode(uint8_t mode, bool keep_memory);

    Machine& machine_;
    uint8_t bios_mode_ = 0x03;
    int cursor_col_ = 0;
    int cursor_row_ = 0;
    uint8_t text_[0x8000] = {};  // B8000h..BFFFFh
    uint64_t next_retrace_;
};

}  // namespace sg::pc
