#include "pc/port_map.h"

#include <stdexcept>
#include <string>

namespace sg::pc {

PortMap::PortMap() { ranges_.fill(OPEN_BUS_PORTS); }

void PortMap::map(const PortRange& range) {
    // Two devices on one port would both drive the bus: a wiring fault of
    // the machine, refused rather than resolved by the order of mapping.
    if (range.handlers.device == nullptr || range.last < range.first)
        throw std::invalid_argument("a port range needs a device and first <= last");
    for (uint32_t port = range.first; port <= range.last; ++port)
        if (row_of_port_[port] != 0)
            throw std::invalid_argument("port " + std::to_string(port) + " is mapped twice");
    if (rows_ == MAX_ROWS) throw std::length_error("no room for another port range");
    ranges_[rows_] = range;
    for (uint32_t port = range.first; port <= range.last; ++port) row_of_port_[port] = uint8_t(rows_);
    ++rows_;
}

}  // namespace sg::pc
