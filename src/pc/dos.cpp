// Minimal DOS: enough to print and end. The full set of functions is being
// written in this file's place.
#include "pc/dos.h"

#include "pc/machine.h"
#include "pc/vga.h"

namespace sg::pc {

Dos::Dos(Machine& machine) : machine_(machine) {
    machine.write_vector(0x21, machine.register_native("dos:int21", [this](Machine& m, Regs& r) {
        int21(m, r);
    }));
}

Dos::~Dos() = default;

uint16_t Dos::psp_segment() const { return PSP_SEGMENT; }
uint16_t Dos::environment_segment() const { return ENVIRONMENT_SEGMENT; }

void Dos::int21(Machine& m, Regs& r) {
    switch (r.ah()) {
    case 0x09: {
        std::string text;
        uint32_t at = Machine::seg_linear(r.ds, r.dx());
        for (uint32_t n = 0; n < 65536; ++n) {
            const uint8_t c = m.read8(at + n);
            if (c == '$') break;
            text.push_back(char(c));
        }
        for (char c : text) m.vga().tty_write(uint8_t(c));
        printed_ += text;
        if (m.hooks().console) m.hooks().console->write(cp437_to_utf8(text));
        r.set_al('$');
        break;
    }
    case 0x4C:
        m.end_program(r.al());
    default:
        r.carry = true;
        r.set_ax(1);
        break;
    }
}

std::string cp437_to_utf8(std::string_view cp437) {
    std::string out;
    for (char c : cp437) out.push_back(c);
    return out;
}

}  // namespace sg::pc
