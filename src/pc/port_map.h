// The I/O port space: which device answers each of the 65,536 ports and what
// one access there costs. Each device maps its own ports when it is made
// (Machine::map_ports); a port no device maps answers as an open bus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/costs.h"

namespace sg::pc {

// What the Machine asks of a device that owns ports. None of these may call
// back into the Machine's port functions: the Machine charges the access.
class PortDevice {
public:
    virtual uint8_t port_in(uint16_t port) = 0;
    virtual void port_out(uint16_t port, uint8_t value) = 0;
    // A 16-bit write to a range that takes words at once: by default its low
    // byte to `port` and its high byte to port + 1.
    virtual void port_out16(uint16_t port, uint16_t value);
    // Whether what a write to `port` does is independent of the time it is
    // made at, so that a run of writes with nothing falling due among them
    // can be taken at once; port_out_run takes it, as port_out of each byte
    // in turn would.
    virtual bool port_writes_timeless(uint16_t port) const;
    virtual void port_out_run(uint16_t port, const uint8_t* bytes, std::size_t count);

protected:
    ~PortDevice() = default;
};

// A run of ports one device answers.
struct PortRange {
    uint16_t first;
    uint16_t last;
    PortDevice* device;  // nullptr: nobody answers
    uint32_t CostTable::*access_ns;
    // A 16-bit write reaches the device as one access; otherwise it is two
    // 8-bit writes, to the port and the next one.
    bool word_at_once;
};

// Any port no device owns: a read floats (FFh), and an access costs what an
// ISA access costs. A word write there is one access, as it is to the sound
// card, so that a program driving the card's ports takes the same time
// whether or not a card answers.
constexpr PortRange OPEN_BUS_PORTS{0, 0xFFFF, nullptr, &CostTable::isa_port_ns, true};

class PortMap {
public:
    PortMap();
    // Adds a device's range. Throws std::invalid_argument for a range that
    // is empty, overlaps one already mapped or has no device, and
    // std::length_error once 255 ranges are mapped.
    void map(const PortRange& range);
    // A 16-bit port indexes the table whole, and its 8-bit row the ranges.
    const PortRange& at(uint16_t port) const { return ranges_[row_of_port_[port]]; }

private:
    static constexpr std::size_t MAX_ROWS = 256;
    std::array<PortRange, MAX_ROWS> ranges_;  // [0] is the open bus; unused rows too
    std::size_t rows_ = 1;
    std::array<uint8_t, 65536> row_of_port_{};
};

}  // namespace sg::pc
