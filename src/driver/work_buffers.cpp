#include "driver/work_buffers.h"

#include <algorithm>

#include "pc/machine.h"

namespace sg {

uint16_t paragraph_segment(uint16_t paragraph) { return uint16_t(pc::LOAD_SEGMENT + paragraph); }

void clear_work_buffers(pc::Machine& m) {
    auto staging = m.ram(pc::Machine::paragraph_linear(WORK_BUFFER_0), STAGING_AREA_BYTES);
    std::fill(staging.begin(), staging.end(), uint8_t(0));
    m.cpu_spend(uint64_t(STAGING_AREA_BYTES) * m.costs().fill_byte_cycles);
}

}  // namespace sg
