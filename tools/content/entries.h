// The archive's 69 entries as the generator makes them: each entry's name,
// its exact decoded size, and the generator that draws it. An entry without a
// generator yet comes out as zero bytes of its size. The three raw entries are
// a few bytes stored as they are, not as streams; no part loads them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace sg::content {

constexpr int ENTRY_COUNT = 69;

struct EntryInfo {
    std::string_view name;    // as in the loader's name table
    uint32_t decoded_bytes;   // exactly what make_entry returns
    bool raw;                 // stored as is, not LZW-encoded
};

// Entry `index` (0..68).
const EntryInfo& entry_info(int index);
// Whether a generator draws the entry (otherwise it is all zero).
bool has_generator(int index);
// The entry's decoded bytes; throws std::runtime_error if its generator
// returns another size than the entry's.
std::vector<uint8_t> make_entry(int index);
// The bytes that go into the archive: the LZW stream, or the raw bytes.
std::vector<uint8_t> make_stored_entry(int index);

}  // namespace sg::content
