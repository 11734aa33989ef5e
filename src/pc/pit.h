// The 8253/8254 programmable interval timer (ports 40h..43h) on the virtual
// clock. Channel 0 drives IRQ 0: one interrupt every `divisor` PIT clocks
// (a divisor of 0 means 65,536, the BIOS's 18.2 Hz). Channels 1 and 2 keep
// what is written to them and drive nothing.
#pragma once

#include <array>
#include <cstdint>

#include "pc/port_map.h"

namespace sg::pc {

class Machine;

// Channels 0..2 at 40h..42h, the control word at 43h.
constexpr uint16_t PIT_FIRST_PORT = 0x40;
constexpr uint16_t PIT_LAST_PORT = 0x43;
constexpr uint16_t PIT_CHANNEL0_PORT = PIT_FIRST_PORT;
constexpr uint16_t PIT_CONTROL_PORT = PIT_LAST_PORT;
// A control word: channel 0, low then high byte, mode 2 (rate generator).
constexpr uint8_t PIT_CHANNEL0_RATE_GENERATOR = 0x34;

class Pit {
public:
    explicit Pit(Machine& machine);

    void port_out(uint16_t port, uint8_t value);
    uint8_t port_in(uint16_t port);

    // Time of channel 0's next IRQ 0 (UINT64_MAX while it is not counting).
    uint64_t next_event_time() const { return next_irq_; }
    void on_event(uint64_t t);

    uint32_t divisor(int channel = 0) const { return channels_[channel].reload; }
    uint8_t mode(int channel = 0) const { return channels_[channel].mode; }

private:
    struct Channel {
        uint32_t reload = 65536;  // 1..65536
        uint8_t mode = 3;
        uint8_t access = 3;       // 1 low byte, 2 high byte, 3 low then high
        bool write_high_next = false;
        uint8_t low_byte = 0;
        bool read_high_next = false;
        bool latched = false;
        uint16_t latch = 0;
        bool counting = true;
        uint64_t period_start = 0;  // time the current count was loaded
        uint32_t pending_reload = 0; // a count written while counting (modes 2, 3)
    };
    void load_count(int index, uint32_t count);
    uint16_t current_count(int index) const;

    Machine& machine_;
    std::array<Channel, 3> channels_{};
    uint64_t next_irq_;
};

}  // namespace sg::pc
