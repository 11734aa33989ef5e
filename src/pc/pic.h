// The two 8259A interrupt controllers (ports 20h/21h and A0h/A1h): mask,
// request and in-service registers, the initialisation sequence and the
// non-specific end of interrupt. Only the master's lines reach the CPU here:
// no device of this machine raises a line of the second controller.
#pragma once

#include <cstdint>

#include "pc/port_map.h"

namespace sg::pc {

class Machine;

// The master at 20h/21h and the slave at A0h/A1h: command, then data.
constexpr uint16_t PIC_MASTER_PORT = 0x20;
constexpr uint16_t PIC_SLAVE_PORT = 0xA0;
constexpr uint16_t PIC_MASTER_MASK_PORT = PIC_MASTER_PORT + 1;
constexpr uint16_t PIC_SLAVE_MASK_PORT = PIC_SLAVE_PORT + 1;
// OCW2 on a command port: the non-specific end of interrupt (the highest
// line in service), and the specific one with the line in its low bits.
constexpr uint8_t PIC_NON_SPECIFIC_EOI = 0x20;
constexpr uint8_t PIC_SPECIFIC_EOI = 0x60;

class Pic {
public:
    explicit Pic(Machine& machine);

    void raise(int line);  // edge on IRQ line 0..7 of the master
    uint8_t port_in(uint16_t port);
    void port_out(uint16_t port, uint8_t value);

    // The line the CPU would be interrupted by now (highest priority request
    // that is unmasked and not blocked by one in service), or -1.
    int pending_line() const;
    // INTA: the request moves to in-service; gives the vector number.
    uint8_t acknowledge(int line);

    uint8_t master_mask() const { return master_.imr; }
    uint8_t slave_mask() const { return slave_.imr; }

private:
    struct Chip {
        uint8_t imr = 0;
        uint8_t irr = 0;
        uint8_t isr = 0;
        uint8_t vector_base = 0;
        int init_step = 0;        // 0 = running; 2..4 = expecting ICW2..ICW4
        bool expect_icw4 = false;
        bool read_isr = false;    // OCW3: the next read of the command port gives ISR
    };
    void command(Chip& chip, uint8_t value);
    void data(Chip& chip, uint8_t value);

    Machine& machine_;
    Chip master_;
    Chip slave_;
};

}  // namespace sg::pc
