// The program's fixed conventional-memory areas (paragraphs relative to the
// load image) and the one service on them that the parts share.
#pragma once

#include <cstdint>

namespace sg::pc {
class Machine;
}

namespace sg {

constexpr uint16_t MODULE_AREA = 0x26BF;  // 131,072 bytes: the playing module
constexpr uint16_t WORK_BUFFER_0 = 0x46BF;
constexpr uint16_t WORK_BUFFER_1 = 0x56BF;
constexpr uint16_t WORK_BUFFER_2 = 0x66BF;
constexpr uint16_t WORK_BUFFER_3 = 0x76BF;
constexpr uint16_t WORK_BUFFER_4 = 0x86BF;
constexpr uint32_t WORK_BUFFER_BYTES = 65536;
constexpr uint32_t STAGING_AREA_BYTES = 5 * WORK_BUFFER_BYTES;  // the five buffers as one, from 0x46BF

// The real-mode segment of a show paragraph.
uint16_t paragraph_segment(uint16_t paragraph);

// The five work buffers set to zero (327,680 bytes from 0x46BF); nothing
// after them is touched.
void clear_work_buffers(pc::Machine& m);

}  // namespace sg
