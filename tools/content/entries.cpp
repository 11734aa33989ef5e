#include "entries.h"

#include <array>
#include <stdexcept>
#include <string>

#include "archive/archive.h"
#include "archive/lzw.h"
#include "objects_interlace.h"
#include "ripple_pictures.h"
#include "songs/songs.h"
#include "lens_frames.h"
#include "sprites.h"

namespace sg::content {

namespace {

using Generator = std::vector<uint8_t> (*)();

// The generator of each entry that has one: one line per entry.
struct GeneratorLine {
    int index;
    Generator make;
};
constexpr GeneratorLine GENERATORS[] = {
    {0, make_hourglass_object},
    {1, make_ring_object},
    {2, make_star_object},
    {3, songs::make_song1_module},
    {4, make_ripple_pictures},
    {10, [] { return make_sprite(0); }},
    {11, [] { return make_sprite(1); }},
    {12, [] { return make_sprite(2); }},
    {13, [] { return make_sprite(3); }},
    {14, [] { return make_sprite(4); }},
    {15, [] { return make_sprite(5); }},
    {16, [] { return make_sprite(6); }},
    {17, [] { return make_sprite(7); }},
    {18, [] { return make_sprite(8); }},
    {19, [] { return make_sprite(9); }},
    {20, [] { return make_sprite(10); }},
    {21, [] { return make_sprite(11); }},
    {22, [] { return make_sprite(12); }},
    {23, [] { return make_sprite(13); }},
    {24, [] { return make_sprite(14); }},
    {25, [] { return make_sprite(15); }},
    {26, [] { return make_sprite(16); }},
    {27, [] { return make_sprite(17); }},
    {28, [] { return make_sprite(18); }},
    {29, [] { return make_sprite(19); }},
    {30, [] { return make_sprite(20); }},
    {32, [] { return make_lens_entry(0); }},
    {33, [] { return make_lens_entry(1); }},
    {34, [] { return make_lens_entry(2); }},
    {35, [] { return make_lens_entry(3); }},
    {36, [] { return make_lens_entry(4); }},
    {37, [] { return make_lens_entry(5); }},
    {58, songs::make_song2_module},
};

// Decoded sizes, entry by entry; 10..30 are the overlay sprites.
constexpr std::array<uint32_t, ENTRY_COUNT> DECODED_BYTES = {
    3'056,   2'448,   3'056,   312'557, 64'000,  64'802,  64'802,  38'400,  38'400,  65'536,   // 0..9
    15'104,  11'726,  12'232,  10'230,  11'236,  16'390,  18'012,  20'375,  15'908,  12'480,   // 10..19
    17'696,  16'008,  12'348,  17'325,  21'504,  13'952,  16'068,  19'220,  11'537,  10'721,   // 20..29
    18'840,  2,       320'000, 320'000, 320'000, 320'000, 320'000, 320'000, 6'976,   65'536,   // 30..39
    65'536,  3'936,   4'032,   38'400,  65'536,  65'536,  3'632,   33'040,  65'536,  65'536,   // 40..49
    65'536,  3'856,   65'536,  3,       3'856,   307'200, 65'536,  307'200, 318'205, 30'080,   // 50..59
    64'000,  128'000, 64'000,  65'536,  65'536,  65'536,  3'952,   3,       64'000,            // 60..68
};

constexpr bool is_raw(int index) { return index == 31 || index == 53 || index == 67; }

const std::array<EntryInfo, ENTRY_COUNT>& table() {
    static const std::array<EntryInfo, ENTRY_COUNT> entries = [] {
        std::array<EntryInfo, ENTRY_COUNT> t{};
        for (int i = 0; i < ENTRY_COUNT; ++i)
            t[size_t(i)] = EntryInfo{archive_entry_name(ArchiveIndex(i)), DECODED_BYTES[size_t(i)], is_raw(i)};
        return t;
    }();
    return entries;
}

Generator generator_for(int index) {
    for (const GeneratorLine& g : GENERATORS)
        if (g.index == index) return g.make;
    return nullptr;
}

}  // namespace

const EntryInfo& entry_info(int index) {
    if (index < 0 || index >= ENTRY_COUNT) throw std::out_of_range("no archive entry " + std::to_string(index));
    return table()[size_t(index)];
}

bool has_generator(int index) { return generator_for(index) != nullptr; }

std::vector<uint8_t> make_entry(int index) {
    const EntryInfo& info = entry_info(index);
    const Generator make = generator_for(index);
    if (!make) return std::vector<uint8_t>(info.decoded_bytes, 0);
    std::vector<uint8_t> bytes = make();
    if (bytes.size() != info.decoded_bytes)
        throw std::runtime_error("entry " + std::to_string(index) + " (" + std::string(info.name) + ") is " +
                                 std::to_string(bytes.size()) + " bytes, not " +
                                 std::to_string(info.decoded_bytes));
    return bytes;
}

std::vector<uint8_t> make_stored_entry(int index) {
    std::vector<uint8_t> bytes = make_entry(index);
    if (entry_info(index).raw) return bytes;
    std::vector<uint8_t> stream = lzw_encode(bytes);
    // The decoder the show uses must give back exactly these bytes.
    const LzwDecoded check = lzw_decode_bytes(stream, bytes.size());
    if (check.status != LzwStatus::ok || check.bytes != bytes)
        throw std::runtime_error("entry " + std::to_string(index) + " does not survive its LZW round trip");
    return stream;
}

}  // namespace sg::content
