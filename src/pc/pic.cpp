/*
 * Two sets of controller registers sit behind four ports, and only the master's set decides what
 * interrupts the CPU. raise() latches a request and flags the machine; pending_line() picks the
 * line to deliver, acknowledge() moves it into service and yields its vector, and an
 * end-of-interrupt command frees it again. Mask writes and end-of-interrupt commands flag the
 * machine too, since either can make a waiting request deliverable.
 */
#include "pc/pic.h"

#include "pc/machine.h"

namespace sg::pc {

Pic::Pic(Machine& machine) : machine_(machine) {
    // As a DOS machine's BIOS leaves them: timer, keyboard, cascade and the
    // floppy unmasked on the master; the slave's RTC, mouse and disk lines.
    master_.imr = 0xB8;
    master_.vector_base = 0x08;
    slave_.imr = 0x8D;
    slave_.vector_base = 0x70;
    for (const uint16_t port : {PIC_MASTER_PORT, PIC_SLAVE_PORT})
        machine.map_ports({port, uint16_t(port + 1), PortHandlers::of(*this), &CostTable::pic_pit_port_ns,
                           false});
}

void Pic::raise(int line) {
    if (line < 0 || line > 7) return;
    // The request is latched even while the line is masked, so it waits for the mask to open; a
    // second raise before acknowledge() merges with the first.
    master_.irr = uint8_t(master_.irr | (1u << line));
    machine_.irq_raised();
}

int Pic::pending_line() const {
    const uint8_t requests = uint8_t(master_.irr & ~master_.imr);
    if (requests == 0) return -1;
    for (int line = 0; line < 8; ++line) {
        const uint8_t bit = uint8_t(1u << line);
        if (master_.isr & bit) return -1;  // this or a higher priority is in service
        if (requests & bit) return line;
    }
    return -1;
}

uint8_t Pic::acknowledge(int line) {
    const uint8_t bit = uint8_t(1u << line);
    master_.irr = uint8_t(master_.irr & ~bit);
    master_.isr = uint8_t(master_.isr | bit);
    return uint8_t(master_.vector_base + line);
}

void Pic::command(Chip& chip, uint8_t value) {
    if (value & 0x10) {  // ICW1: start of the initialisation sequence
        chip.init_step = 2;
        chip.expect_icw4 = (value & 0x01) != 0;
        chip.imr = 0;
        chip.isr = 0;
        chip.read_isr = false;
        return;
    }
    if ((value & 0x18) == 0x08) {  // OCW3
        if (value & 0x02) chip.read_isr = (value & 0x01) != 0;
        return;
    }
    // OCW2: end of interrupt.
    if ((value & 0xE0) == PIC_NON_SPECIFIC_EOI) {
        for (int line = 0; line < 8; ++line) {
            if (chip.isr & (1u << line)) {
                chip.isr = uint8_t(chip.isr & ~(1u << line));
                break;
            }
        }
    } else if ((value & 0xE0) == PIC_SPECIFIC_EOI) {
        chip.isr = uint8_t(chip.isr & ~(1u << (value & 7)));
    }
    machine_.irq_raised();
}

void Pic::data(Chip& chip, uint8_t value) {
    switch (chip.init_step) {
    case 2:
        chip.vector_base = uint8_t(value & 0xF8);
        chip.init_step = 3;
        return;
    case 3:
        // ICW3's value is dropped; if ICW1 asked for no ICW4, the sequence ends here and the next
        // data write is a mask again.
        chip.init_step = chip.expect_icw4 ? 4 : 0;
        return;
    case 4:
        chip.init_step = 0;
        return;
    default:
        chip.imr = value;
        machine_.irq_raised();
        return;
    }
}

uint8_t Pic::port_in(uint16_t port) {
    Chip& chip = (port & 0x80) ? slave_ : master_;
    if (port & 1) return chip.imr;
    return chip.read_isr ? chip.isr : chip.irr;
}

void Pic::port_out(uint16_t port, uint8_t value) {
    Chip& chip = (port & 0x80) ? slave_ : master_;
    if (port & 1)
        data(chip, value);
    else
        command(chip, value);
}

}  // namespace sg::pc
