#include "show/work_buffers.h"

#include <algorithm>

#include "archive/archive.h"
#include "pc/machine.h"
#include "show/frame_store.h"
#include "video/palette.h"

namespace sg {

void fill_bytes(pc::Machine& m, uint16_t paragraph, uint32_t bytes, uint8_t value) {
    auto area = m.ram(pc::Machine::paragraph_linear(paragraph), bytes);
    std::fill(area.begin(), area.end(), value);
    m.charge_bus(pc::BusWork::ram_store, pc::Access::dword32, pc::accesses_of(bytes, pc::Access::dword32));
}

void clear_bytes(pc::Machine& m, uint16_t paragraph, uint32_t bytes) { fill_bytes(m, paragraph, bytes, 0); }

void clear_work_buffers(pc::Machine& m) { clear_bytes(m, STAGING_AREA_PARAGRAPH, STAGING_AREA_BYTES); }

void store_mix_table(pc::Machine& m, Archive& archive, Entry entry, uint16_t staging,
                     uint32_t linear_base) {
    load_entry(m, archive, entry, paragraph_segment(staging), 0);
    m.flat_copy(linear_base + XMS_MIX_TABLE, pc::Machine::paragraph_linear(staging), MIX_TABLE_BYTES);
}

}  // namespace sg
