// The I/O port space: which device answers each of the 65,536 ports and what
// one access there costs. Each device maps its own ports when it is made
// (Machine::map_ports); a port no device maps answers as an open bus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/costs.h"

namespace sg::pc {

// A device's port functions bound to it. A device class offers
//   uint8_t port_in(uint16_t port);
//   void port_out(uint16_t port, uint8_t value);
// and may offer
//   void port_out16(uint16_t port, uint16_t value);  // ranges that take words at once
//   bool port_writes_timeless(uint16_t port) const;
//   void port_out_run(uint16_t port, const uint8_t* bytes, std::size_t count);
// where port_writes_timeless says that what a write to `port` does is
// independent of the time it is made at, so that a run of writes with
// nothing falling due among them can be taken at once, and port_out_run
// takes such a run as port_out of each byte in turn would. Without
// port_out16 a word is its low byte to the port and its high byte to the
// next. None of them may call the Machine's port functions: the Machine
// charges the access. Plain function pointers rather than virtual functions:
// the devices stay plain classes and each call is one indirect jump into
// code that has the device's own function inlined.
struct PortHandlers {
    void* device = nullptr;  // nullptr: the open bus
    uint8_t (*in)(void* device, uint16_t port);
    void (*out)(void* device, uint16_t port, uint8_t value);
    void (*out16)(void* device, uint16_t port, uint16_t value);
    bool (*writes_timeless)(const void* device, uint16_t port);
    void (*out_run)(void* device, uint16_t port, const uint8_t* bytes, std::size_t count);

    template <class Device>
    static PortHandlers of(Device& device);
};

// A run of ports one device answers.
struct PortRange {
    uint16_t first;
    uint16_t last;
    PortHandlers handlers;
    uint32_t CostTable::*access_ns;
    // A 16-bit write reaches the device as one access; otherwise it is two
    // 8-bit writes, to the port and the next one.
    bool word_at_once;
};

// Any port no device owns: a read floats (FFh), a write goes nowhere, and an
// access costs what an ISA access costs. A word write there is one access,
// as it is to the sound card, so that a program driving the card's ports
// takes the same time whether or not a card answers.
constexpr PortRange OPEN_BUS_PORTS{
    0,
    0xFFFF,
    PortHandlers{nullptr, [](void*, uint16_t) -> uint8_t { return 0xFF; }, [](void*, uint16_t, uint8_t) {},
                 [](void*, uint16_t, uint16_t) {}, [](const void*, uint16_t) { return false; },
                 [](void*, uint16_t, const uint8_t*, std::size_t) {}},
    &CostTable::isa_port_ns,
    true};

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

template <class Device>
PortHandlers PortHandlers::of(Device& device) {
    PortHandlers h;
    h.device = &device;
    h.in = [](void* d, uint16_t port) { return static_cast<Device*>(d)->port_in(port); };
    h.out = [](void* d, uint16_t port, uint8_t value) { static_cast<Device*>(d)->port_out(port, value); };
    if constexpr (requires(Device& x) { x.port_out16(uint16_t(0), uint16_t(0)); }) {
        h.out16 = [](void* d, uint16_t port, uint16_t value) { static_cast<Device*>(d)->port_out16(port, value); };
    } else {
        h.out16 = [](void* d, uint16_t port, uint16_t value) {
            static_cast<Device*>(d)->port_out(port, uint8_t(value));
            static_cast<Device*>(d)->port_out(uint16_t(port + 1), uint8_t(value >> 8));
        };
    }
    if constexpr (requires(const Device& x) { x.port_writes_timeless(uint16_t(0)); }) {
        h.writes_timeless = [](const void* d, uint16_t port) {
            return static_cast<const Device*>(d)->port_writes_timeless(port);
        };
        h.out_run = [](void* d, uint16_t port, const uint8_t* bytes, std::size_t count) {
            static_cast<Device*>(d)->port_out_run(port, bytes, count);
        };
    } else {
        h.writes_timeless = [](const void*, uint16_t) { return false; };
        h.out_run = [](void* d, uint16_t port, const uint8_t* bytes, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i) static_cast<Device*>(d)->port_out(port, bytes[i]);
        };
    }
    return h;
}

}  // namespace sg::pc
