#include "show/work_buffers.h"

#include <algorithm>

#include "pc/machine.h"

namespace sg {

void clear_work_buffers(pc::Machine& m) {
    auto staging = m.ram(pc::Machine::paragraph_linear(STAGING_AREA_PARAGRAPH), STAGING_AREA_BYTES);
    std::fill(staging.begin(), staging.end(), uint8_t(0));
    m.charge_bus(pc::BusWork::ram_store, pc::Access::dword32, pc::accesses_of(STAGING_AREA_BYTES, pc::Access::dword32));
}

}  // namespace sg
