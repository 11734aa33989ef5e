// CRC-32 with zlib's crc32 parameters (reflected polynomial EDB88320h, the
// register starting and ending inverted), so that the archive's entry checks
// can be verified with any zlib: crc32_update(crc32_update(0, a), b) is the
// CRC of a followed by b, and crc32_update(0, {}) is 0.
#pragma once

#include <cstdint>
#include <span>

namespace sg {

uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> bytes);

}  // namespace sg
