// Little-endian output for the file formats the tools write (S3M, XM, WAV):
// bytes appended to one growing buffer, whatever the host's byte order, and
// fields patched in place once a later offset or size is known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sg::tools {

struct ByteWriter {
    std::vector<uint8_t> bytes;

    std::size_t size() const { return bytes.size(); }
    void u8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    // `s` in a field of `n` bytes, cut or padded with zeros.
    void text(std::string_view s, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) u8(i < s.size() ? uint8_t(s[i]) : 0);
    }
    // A four-character tag such as "RIFF".
    void tag(std::string_view t) { text(t, 4); }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    // Zeros up to the next multiple of `n` bytes.
    void align(std::size_t n) {
        while (bytes.size() % n) u8(0);
    }
    // Signed 16-bit values, two bytes each.
    void i16s(std::span<const int16_t> values) {
        const std::size_t at = bytes.size();
        bytes.resize(at + 2 * values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto v = uint16_t(values[i]);
            bytes[at + 2 * i] = uint8_t(v);
            bytes[at + 2 * i + 1] = uint8_t(v >> 8);
        }
    }
    void put16(std::size_t at, uint32_t v) {
        bytes[at] = uint8_t(v);
        bytes[at + 1] = uint8_t(v >> 8);
    }
    void put32(std::size_t at, uint32_t v) {
        put16(at, v);
        put16(at + 2, v >> 16);
    }
};

}  // namespace sg::tools
