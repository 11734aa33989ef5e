// The archive's 69 entries as the program knows them: each entry's name in
// the loader's name table, its exact decoded size, and whether it is stored as
// an LZW stream or as a few raw bytes (three tiny entries no part loads). The
// overlay sprites (entries 10..30) carry no header, so `sprite_sizes` is the
// only record of their shapes and gives their sizes.
//
// The show checks every decode against these sizes; the content generator
// makes each entry to its size and the archive tool reports against them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sg {

// The number of an archive entry, 0..68.
using ArchiveIndex = uint16_t;
constexpr uint32_t ARCHIVE_ENTRY_COUNT = 69;

constexpr int SPRITE_COUNT = 21;
constexpr ArchiveIndex FIRST_SPRITE_ENTRY = 10;  // sprite n is entry 10 + n

struct SpriteSize {
    uint16_t width;
    uint16_t height;
};

// Width and height of sprite n.
constexpr std::array<SpriteSize, SPRITE_COUNT> sprite_sizes = {{
    {118, 128}, {82, 143},  {88, 139},  {93, 110},  {106, 106}, {110, 149}, {114, 158},
    {125, 163}, {97, 164},  {120, 104}, {112, 158}, {116, 138}, {98, 126},  {105, 165},
    {128, 168}, {128, 109}, {103, 156}, {124, 155}, {83, 139},  {71, 151},  {120, 157},
}};

enum class EntryStorage : uint8_t { lzw, raw };

struct EntryRecord {
    std::string_view name;    // as in the name table, at most 15 characters
    uint32_t decoded_bytes;   // what a good stream decodes to, exactly
    EntryStorage storage = EntryStorage::lzw;
};

namespace entry_detail {
constexpr uint32_t sprite_bytes(int n) { return uint32_t(sprite_sizes[size_t(n)].width) * sprite_sizes[size_t(n)].height; }
}  // namespace entry_detail

// One row per entry, in entry order.
constexpr std::array<EntryRecord, ARCHIVE_ENTRY_COUNT> ENTRY_CATALOGUE = [] {
    using entry_detail::sprite_bytes;
    std::array<EntryRecord, ARCHIVE_ENTRY_COUNT> t = {{
        {"part2mo.lz", 3'056},      {"part2ao.lz", 2'448},      {"part2xo.lz", 3'056},
        {"qorzax.lz", 312'557},     {"part1pic.lz", 64'000},    {"part6koo.lz", 64'802},
        {"part6col.lz", 64'802},    {"part9pl0.lz", 38'400},    {"part9pl1.lz", 38'400},
        {"part6pcp.lz", 65'536},
        {"sx01.lz", 0}, {"sx02.lz", 0}, {"sx03.lz", 0}, {"sx04.lz", 0}, {"sx05.lz", 0}, {"sx06.lz", 0},
        {"sx07.lz", 0}, {"sx08.lz", 0}, {"sx09.lz", 0}, {"sx10.lz", 0}, {"sx11.lz", 0}, {"sx12.lz", 0},
        {"sx13.lz", 0}, {"sx14.lz", 0}, {"sx15.lz", 0}, {"sx16.lz", 0}, {"sx17.lz", 0}, {"sx18.lz", 0},
        {"sx19.lz", 0}, {"sx20.lz", 0}, {"sx21.lz", 0},
        {"part6trp.lz", 2, EntryStorage::raw},
        {"lens0105.lz", 320'000},   {"lens0610.lz", 320'000},   {"lens1115.lz", 320'000},
        {"lens1620.lz", 320'000},   {"lens2125.lz", 320'000},   {"lens2630.lz", 320'000},
        {"part4co.lz", 6'976},      {"egyipt.lz", 65'536},      {"egyippcp.lz", 65'536},
        {"part4c9o.lz", 3'936},     {"part3ao.lz", 4'032},      {"part3ast.lz", 38'400},
        {"part3tut.lz", 65'536},    {"part3pcp.lz", 65'536},    {"part3ko.lz", 3'632},
        {"part7ro.lz", 33'040},     {"part7p1.lz", 65'536},     {"part7p2.lz", 65'536},
        {"part7p3.lz", 65'536},     {"part0slp.lz", 3'856},     {"part0txt.lz", 65'536},
        {"lens3133.lz", 3, EntryStorage::raw},
        {"part0tlp.lz", 3'856},     {"part6pic.lz", 307'200},   {"part0htr.lz", 65'536},
        {"wild.lz", 307'200},       {"qorzax2.lz", 318'205},    {"partap1.lz", 30'080},
        {"partap2.lz", 64'000},     {"thenext.lz", 128'000},    {"part5htr.lz", 64'000},
        {"part5tx0.lz", 65'536},    {"part5tx1.lz", 65'536},    {"part5pcp.lz", 65'536},
        {"part5ail.lz", 3'952},     {"egyyyyyy.lz", 3, EntryStorage::raw},
        {"part5ht2.lz", 64'000},
    }};
    for (int n = 0; n < SPRITE_COUNT; ++n) t[size_t(FIRST_SPRITE_ENTRY + n)].decoded_bytes = sprite_bytes(n);
    return t;
}();

// The largest entry: a good stream never decodes to more.
constexpr uint32_t LARGEST_ENTRY_BYTES = [] {
    uint32_t most = 0;
    for (const EntryRecord& e : ENTRY_CATALOGUE) most = e.decoded_bytes > most ? e.decoded_bytes : most;
    return most;
}();

static_assert(ENTRY_CATALOGUE[10].decoded_bytes == 15'104 && ENTRY_CATALOGUE[30].decoded_bytes == 18'840);
static_assert(ENTRY_CATALOGUE[24].decoded_bytes == 21'504, "the largest sprite fills the sprite slot");
static_assert(LARGEST_ENTRY_BYTES == 320'000);
static_assert([] {
    for (const EntryRecord& e : ENTRY_CATALOGUE)
        if (e.name.empty() || e.name.size() > 15) return false;
    return true;
}(), "every name fits its 16-byte slot of the name table with its NUL");

constexpr const EntryRecord* entry_record(ArchiveIndex index) {
    return index < ARCHIVE_ENTRY_COUNT ? &ENTRY_CATALOGUE[index] : nullptr;
}

}  // namespace sg
