#include "pc/pit.h"

#include <limits>

#include "pc/machine.h"
#include "pc/pic.h"

namespace sg::pc {

Pit::Pit(Machine& machine) : machine_(machine), next_irq_(65536) {
    machine.map_ports({PIT_FIRST_PORT, PIT_LAST_PORT, PortHandlers::of(*this), &CostTable::pic_pit_port_ns, false});
}

void Pit::load_count(int index, uint32_t count) {
    Channel& ch = channels_[index];
    const uint32_t reload = count == 0 ? 65536u : count;
    if (ch.counting && (ch.mode == 2 || ch.mode == 3)) {
        // A new count in the periodic modes is taken at the end of the period.
        ch.pending_reload = reload;
        return;
    }
    ch.reload = reload;
    ch.pending_reload = 0;
    ch.counting = true;
    ch.period_start = machine_.now();
    if (index == 0) {
        next_irq_ = ch.period_start + reload;
        machine_.reschedule();
    }
}

uint16_t Pit::current_count(int index) const {
    const Channel& ch = channels_[index];
    if (!ch.counting) return uint16_t(ch.reload);
    const uint64_t elapsed = (machine_.now() - ch.period_start) % ch.reload;
    return uint16_t(ch.reload - elapsed);
}

void Pit::port_out(uint16_t port, uint8_t value) {
    const int index = port & 3;
    if (index == 3) {
        const int sel = value >> 6;
        if (sel == 3) return;  // read-back command (8254): nothing to do here
        Channel& ch = channels_[sel];
        const uint8_t access = (value >> 4) & 3;
        if (access == 0) {  // counter latch
            ch.latched = true;
            ch.latch = current_count(sel);
            ch.read_high_next = false;
            return;
        }
        ch.access = access;
        ch.mode = (value >> 1) & 7;
        if (ch.mode > 5) ch.mode = uint8_t(ch.mode - 4);  // 6, 7 are aliases of 2, 3
        ch.write_high_next = false;
        ch.read_high_next = false;
        ch.counting = false;  // a control word stops the counter until a count arrives
        ch.pending_reload = 0;
        if (sel == 0) {
            next_irq_ = std::numeric_limits<uint64_t>::max();
            machine_.reschedule();
        }
        return;
    }
    Channel& ch = channels_[index];
    switch (ch.access) {
    case 1:
        load_count(index, value);
        break;
    case 2:
        load_count(index, uint32_t(value) << 8);
        break;
    default:
        if (!ch.write_high_next) {
            ch.low_byte = value;
            ch.write_high_next = true;
        } else {
            ch.write_high_next = false;
            load_count(index, uint32_t(ch.low_byte) | (uint32_t(value) << 8));
        }
        break;
    }
}

uint8_t Pit::port_in(uint16_t port) {
    const int index = port & 3;
    if (index == 3) return 0xFF;
    Channel& ch = channels_[index];
    const uint16_t value = ch.latched ? ch.latch : current_count(index);
    uint8_t byte;
    if (ch.access == 1) {
        byte = uint8_t(value);
        ch.latched = false;
    } else if (ch.access == 2) {
        byte = uint8_t(value >> 8);
        ch.latched = false;
    } else if (!ch.read_high_next) {
        byte = uint8_t(value);
        ch.read_high_next = true;
    } else {
        byte = uint8_t(value >> 8);
        ch.read_high_next = false;
        ch.latched = false;
    }
    return byte;
}

void Pit::on_event(uint64_t t) {
    Channel& ch = channels_[0];
    machine_.pic().raise(0);
    if (ch.pending_reload) {
        ch.reload = ch.pending_reload;
        ch.pending_reload = 0;
    }
    ch.period_start = t;
    next_irq_ = t + ch.reload;
}

}  // namespace sg::pc
