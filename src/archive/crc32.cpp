#include "archive/crc32.h"

#include <array>

namespace sg {

namespace {

constexpr uint32_t REFLECTED_POLYNOMIAL = 0xEDB88320u;

// Slicing by 8: table[0] is the classic byte table; table[k][b] is the CRC of
// byte b followed by k zero bytes, so eight input bytes take eight lookups
// and no serial dependency between them.
using SliceTables = std::array<std::array<uint32_t, 256>, 8>;
constexpr SliceTables SLICE_TABLES = [] {
    SliceTables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        for (int bit = 0; bit < 8; ++bit) c = c & 1 ? (c >> 1) ^ REFLECTED_POLYNOMIAL : c >> 1;
        t[0][b] = c;
    }
    for (size_t k = 1; k < 8; ++k)
        for (uint32_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
    return t;
}();

}  // namespace

uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> bytes) {
    const auto& t = SLICE_TABLES;
    uint32_t c = ~crc;
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        const uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        const uint32_t hi = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        c = t[7][lo & 0xFF] ^ t[6][lo >> 8 & 0xFF] ^ t[5][lo >> 16 & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
            t[2][hi >> 8 & 0xFF] ^ t[1][hi >> 16 & 0xFF] ^ t[0][hi >> 24];
    }
    for (; n; ++p, --n) c = (c >> 8) ^ t[0][(c ^ *p) & 0xFF];
    return ~c;
}

}  // namespace sg
