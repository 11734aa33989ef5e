// Minimal VGA: text mode 3 and the BIOS teletype. The full card (planes,
// registers, DAC, scanout, graphics modes, VESA) is being written in this
// file's place.
#include "pc/vga.h"

#include <cstring>

#include "pc/machine.h"

namespace sg::pc {

namespace {
constexpr uint64_t FRAME_400_PIT_CLOCKS = PIT_INPUT_HZ * 1000 / 70086;
}

Vga::Vga(Machine& machine) : machine_(machine), next_retrace_(FRAME_400_PIT_CLOCKS) {
    machine.write_vector(0x10, machine.register_native("vga:int10", [this](Machine& m, Regs& r) {
        int10(m, r);
    }));
    set_mode(0x03, false);
}

Vga::~Vga() = default;

uint8_t Vga::mem_read(uint32_t linear) {
    if (linear >= 0xB8000) return text_[linear - 0xB8000];
    return 0xFF;
}

void Vga::mem_write(uint32_t linear, uint8_t value) {
    if (linear >= 0xB8000) text_[linear - 0xB8000] = value;
}

uint8_t Vga::port_in(uint16_t) { return 0xFF; }
void Vga::port_out(uint16_t, uint8_t) {}

uint64_t Vga::next_event_time() const { return next_retrace_; }
void Vga::on_event(uint64_t t) { next_retrace_ = t + FRAME_400_PIT_CLOCKS; }

void Vga::set_mode(uint8_t mode, bool keep_memory) {
    bios_mode_ = mode;
    cursor_col_ = cursor_row_ = 0;
    if (!keep_memory && mode == 0x03) {
        for (int i = 0; i < 80 * 25; ++i) {
            text_[2 * i] = ' ';
            text_[2 * i + 1] = 0x07;
        }
    }
}

void Vga::tty_write(uint8_t ch) {
    switch (ch) {
    case '\r':
        cursor_col_ = 0;
        return;
    case '\n':
        ++cursor_row_;
        break;
    case 7:
        return;
    case 8:
        if (cursor_col_ > 0) --cursor_col_;
        return;
    default:
        text_[2 * (cursor_row_ * 80 + cursor_col_)] = ch;
        if (++cursor_col_ == 80) {
            cursor_col_ = 0;
            ++cursor_row_;
        }
        break;
    }
    if (cursor_row_ == 25) {
        std::memmove(text_, text_ + 160, 160 * 24);
        for (int i = 0; i < 80; ++i) {
            text_[160 * 24 + 2 * i] = ' ';
            text_[160 * 24 + 2 * i + 1] = 0x07;
        }
        cursor_row_ = 24;
    }
}

std::string Vga::text_row(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s.push_back(char(text_[2 * (row * 80 + c)]));
    return s;
}

void Vga::int10(Machine&, Regs& r) {
    if (r.ah() == 0x00) set_mode(uint8_t(r.al() & 0x7F), (r.al() & 0x80) != 0);
}

}  // namespace sg::pc
