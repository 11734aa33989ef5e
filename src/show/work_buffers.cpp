#include "show/work_buffers.h"

#include <algorithm>

#include "pc/machine.h"

namespace sg {

void clear_work_buffers(pc::Machine& m) {
    auto staging = m.ram(pc::Machine::paragraph_linear(STAGING_AREA_PARAGRAPH), STAGING_AREA_BYTES);
    std::fill(staging.begin(), staging.end(), uint8_t(0));
    m.cpu_spend(uint64_t(STAGING_AREA_BYTES) * m.costs().fill_byte_cycles);
}

}  // namespace sg
