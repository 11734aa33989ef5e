// The entry catalogue as the tools see it: one row per archive entry with what
// the show knows of it (name, decoded size, storage: src/archive/catalogue.h), and
// what the tools need besides: what kind of thing it is and its geometry, the
// palette of the part that shows it, and the generator that makes it. The
// content generator, `sandglass-archive list` and `export-png` all read it.
// An entry without a generator yet comes out as zero bytes of its size.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "archive/catalogue.h"
#include "video/palette.h"

namespace sg::content {

constexpr int ENTRY_COUNT = int(ARCHIVE_ENTRY_COUNT);

enum class EntryKind : uint8_t {
    object,       // an Object3D
    picture,      // rows of colour indices, `width` wide (pictures, texture pages, mix tables, frames)
    planar_bits,  // one bit plane of a 640x480 picture
    sprite,       // an overlay sprite, values 0..3
    song,         // a module
    other,        // raw bytes, tables
};

using Generator = std::vector<uint8_t> (*)();

struct EntryInfo {
    std::string_view name;    // as in the loader's name table
    uint32_t decoded_bytes;   // exactly what make_entry returns
    bool raw;                 // stored as is, not LZW-encoded
    EntryKind kind;
    uint16_t width;           // pictures, planes and sprites
    uint16_t height;          // 0: as many rows as the bytes give
    const Palette* palette;   // the palette of the part that shows it; null while that part is not built
    uint8_t colour_base;      // objects: the first colour of the block they are shaded in
    Generator make;           // null: not made yet (zero bytes)
    std::string_view what;    // a few words for messages
};

// The entry's row; throws std::out_of_range for a number past the last entry.
const EntryInfo& entry_info(Entry entry);
// Whether a generator draws the entry (otherwise it is all zero).
bool has_generator(Entry entry);
// The entry's decoded bytes; throws std::runtime_error if its generator
// returns another size than the entry's.
std::vector<uint8_t> make_entry(Entry entry);
// The bytes that go into the archive: the LZW stream, or the raw bytes.
std::vector<uint8_t> make_stored_entry(Entry entry);

}  // namespace sg::content
