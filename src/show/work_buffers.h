// The services on the work buffers that the driver and the parts share. The
// buffers themselves are in the memory map.
#pragma once

#include <cstdint>

#include "archive/catalogue.h"
#include "program/memory_map.h"

namespace sg::pc {
class Machine;
}

namespace sg {

struct Archive;

// `bytes` bytes from a paragraph set to `value` with rep stosd (charged as
// dword stores to RAM); clear_bytes sets them to zero.
void fill_bytes(pc::Machine& m, uint16_t paragraph, uint32_t bytes, uint8_t value);
void clear_bytes(pc::Machine& m, uint16_t paragraph, uint32_t bytes);

// The five work buffers set to zero (327,680 bytes from 0x46BF); nothing
// after them is touched.
void clear_work_buffers(pc::Machine& m);

// A part's MixTable: `entry` decoded to the buffer at
// `staging` and copied to the frame store's XMS_MIX_TABLE slot.
void store_mix_table(pc::Machine& m, Archive& archive, Entry entry, uint16_t staging,
                     uint32_t linear_base);

}  // namespace sg
