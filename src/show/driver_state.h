// The driver's own data: the frame store record, the saved interrupt masks
// and the fixed places of its strings and descriptor table in its block of
// the load image (DRIVER_DATA_PARAGRAPH).
#pragma once

#include <cstdint>

#include "program/memory_map.h"
#include "pc/machine.h"
#include "show/frame_store.h"

namespace sg {

// Offsets in the driver's block.
constexpr uint32_t DRIVER_XMS_BLOCK = 0x000;         // XmsBlock, 10 bytes
constexpr uint32_t DRIVER_DESCRIPTOR_TABLE = 0x010;  // null descriptor, flat descriptor
constexpr uint32_t DRIVER_MESSAGES = 0x040;          // the '$'-terminated messages
constexpr uint32_t DRIVER_CLOSING_TEXT = 0x400;      // 796 bytes
static_assert(DRIVER_CLOSING_TEXT + 796 <= MODULE_DATA_PARAGRAPHS * PARAGRAPH_BYTES);

constexpr uint32_t driver_data_linear(uint32_t offset) {
    return pc::Machine::paragraph_linear(DRIVER_DATA_PARAGRAPH) + offset;
}

// The flat descriptor: limit FFFFFh in 4 KB units (4 GB), base 0 (bits 24..31
// FFh, which nothing reads), present writable data, 32-bit.
constexpr uint8_t FLAT_DESCRIPTOR[8] = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x92, 0xCF, 0xFF};
constexpr uint16_t FLAT_SELECTOR = 8;

struct DriverState {
    XmsBlock xms;
    uint8_t saved_pic_masks[2] = {0, 0};  // ports 21h and A1h as mask_irqs found them
    // How far start-up has come, so that an error exit undoes exactly that.
    bool a20_enabled = false;            // XMS function 03h called
    bool frame_store_allocated = false;  // the block allocated and locked
    bool music_loaded = false;           // music_command code 20h called
};

}  // namespace sg
