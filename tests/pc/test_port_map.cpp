// The port space: each port answered by the device that mapped it, the rest
// by the open bus, and a second device on a mapped port refused.
#include "pc/port_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "pc/machine.h"
#include "support/quiet_machine.h"

namespace sg::pc {
namespace {

struct NullDevice {
    uint8_t port_in(uint16_t) { return 0; }
    void port_out(uint16_t, uint8_t) {}
};

TEST(PortMap, EachPortOfARangeAndNoOtherReachesItsDevice) {
    NullDevice low, top;
    PortMap map;
    map.map({0x100, 0x10F, PortHandlers::of(low), &CostTable::vga_port_ns, false});
    map.map({0xFFF0, 0xFFFF, PortHandlers::of(top), &CostTable::pic_pit_port_ns, false});  // the last port too
    const struct {
        uint16_t port;
        void* device;
    } cases[] = {{0x0FF, nullptr}, {0x100, &low}, {0x10F, &low}, {0x110, nullptr},
                 {0xFFEF, nullptr}, {0xFFF0, &top}, {0xFFFF, &top}, {0x0000, nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(map.at(c.port).handlers.device, c.device) << std::hex << c.port;
        if (!c.device) {
            EXPECT_EQ(map.at(c.port).access_ns, OPEN_BUS_PORTS.access_ns);
            EXPECT_EQ(map.at(c.port).handlers.in(nullptr, c.port), 0xFF);
        }
    }
    EXPECT_EQ(map.at(0x100).access_ns, &CostTable::vga_port_ns);
    EXPECT_EQ(map.at(0xFFFF).access_ns, &CostTable::pic_pit_port_ns);
}

TEST(PortMap, RefusesOverlapsRangesWithoutADeviceAndTooManyRanges) {
    NullDevice a, b;
    PortMap map;
    map.map({0x40, 0x43, PortHandlers::of(a), &CostTable::isa_port_ns, false});
    EXPECT_THROW(map.map({0x43, 0x44, PortHandlers::of(b), &CostTable::isa_port_ns, false}), std::invalid_argument);
    EXPECT_THROW(map.map({0x30, 0x40, PortHandlers::of(b), &CostTable::isa_port_ns, false}), std::invalid_argument);
    EXPECT_THROW(map.map({0x50, 0x51, PortHandlers{}, &CostTable::isa_port_ns, false}), std::invalid_argument);
    EXPECT_THROW(map.map({0x61, 0x60, PortHandlers::of(b), &CostTable::isa_port_ns, false}), std::invalid_argument);
    // A refused range leaves the map as it was.
    EXPECT_EQ(map.at(0x44).handlers.device, nullptr);
    EXPECT_EQ(map.at(0x30).handlers.device, nullptr);
    for (uint16_t i = 1; i < 255; ++i) {
        const auto port = uint16_t(0x1000 + i);
        map.map({port, port, PortHandlers::of(b), &CostTable::isa_port_ns, false});
    }
    EXPECT_THROW(map.map({0x2000, 0x2000, PortHandlers::of(b), &CostTable::isa_port_ns, false}), std::length_error);
    EXPECT_EQ(map.at(0x1000 + 254).handlers.device, &b);
}

// A sound card set on top of the VGA's ports is a machine that cannot be
// built, not one where either card silently loses its ports.
TEST(PortMap, ASoundCardOnTheVgaPortsIsRefused) {
    MachineSettings s = test_support::quiet_machine();
    s.gus_present = true;
    s.gus_base = 0x2B0;  // its upper block would be 3B0h..3BFh
    EXPECT_THROW(Machine m(s), std::invalid_argument);
}

}  // namespace
}  // namespace sg::pc
