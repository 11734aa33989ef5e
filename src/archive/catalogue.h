// The archive's 69 entries as the program knows them, each by its name: the
// name it has in the loader's name table, its exact decoded size, and whether
// it is stored as an LZW stream or as a few raw bytes (three tiny entries no
// part loads). The overlay sprites carry no header, so `sprite_sizes` is the
// only record of their shapes and gives their sizes.
//
// The show checks every decode against these sizes; the content generator
// makes each entry to its size and the archive tool reports against them.
// Parts, the driver and the generator name an entry by `Entry`, never by its
// number.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sg {

// The number of an archive entry, 0..68: its place in the file's offset
// table and in the name table.
using ArchiveIndex = uint16_t;
constexpr uint32_t ARCHIVE_ENTRY_COUNT = 69;

// Every entry, in archive order: the value is the entry's number. A run of
// like entries (the interlaced objects, the sprites, the lens frames, the
// zoom's pictures) is reached from its first with `entry_after`.
enum class Entry : ArchiveIndex {
    interlaced_object_0, interlaced_object_1, interlaced_object_2,  // 0..2
    first_song,                                                     // 3
    ripple_picture,                                                 // 4
    swirl_ring_points, swirl_ring_colours,                          // 5, 6
    credits_plane_0, credits_plane_1,                               // 7, 8
    swirl_mix_table,                                                // 9
    sprite_0, sprite_1, sprite_2, sprite_3, sprite_4, sprite_5, sprite_6,             // 10..16
    sprite_7, sprite_8, sprite_9, sprite_10, sprite_11, sprite_12, sprite_13,         // 17..23
    sprite_14, sprite_15, sprite_16, sprite_17, sprite_18, sprite_19, sprite_20,      // 24..30
    unread_31,                                                                        // 31
    lens_frames_0, lens_frames_1, lens_frames_2, lens_frames_3, lens_frames_4, lens_frames_5,  // 32..37
    lens_trail_object, lens_texture, lens_mix_table, lens_crossing_object,           // 38..41
    reflection_mirrored_object, reflection_band, reflection_texture,                  // 42..44
    reflection_mix_table, reflection_shiny_object,                                    // 45, 46
    sliding_object,                                                                   // 47
    zoom_picture_0, zoom_picture_1, zoom_picture_2,                                   // 48..50
    rock_band_object, rock_texture, unread_53, rock_band_map_object,                  // 51..54
    swirl_portrait,                                                                   // 55
    rock_band_sky,                                                                    // 56
    interlude_picture, second_song,                                                   // 57, 58
    title_strip, title_picture,                                                       // 59, 60
    sliding_picture,                                                                  // 61
    blended_closing_picture, blended_planar_texture, blended_env_texture,             // 62..64
    blended_mix_table, blended_object, unread_67, blended_final_picture,              // 65..68
};

static_assert(ArchiveIndex(Entry::blended_final_picture) + 1 == ARCHIVE_ENTRY_COUNT);

constexpr ArchiveIndex entry_index(Entry e) { return ArchiveIndex(e); }

// The entry `n` places after `first`.
constexpr Entry entry_after(Entry first, int n) { return Entry(ArchiveIndex(int(first) + n)); }

constexpr int INTERLACED_OBJECT_COUNT = 3;  // Entry::interlaced_object_0 and the two after it
constexpr int SPRITE_COUNT = 21;            // sprite n is entry_after(Entry::sprite_0, n)
constexpr int ZOOM_PICTURE_COUNT = 3;       // Entry::zoom_picture_0 and the two after it
// The lens frames are stored five to an entry, in six entries.
constexpr int LENS_FRAMES_PER_ENTRY = 5;
constexpr int LENS_ENTRY_COUNT = 6;
static_assert(entry_after(Entry::interlaced_object_0, INTERLACED_OBJECT_COUNT - 1) == Entry::interlaced_object_2);
static_assert(entry_after(Entry::sprite_0, SPRITE_COUNT - 1) == Entry::sprite_20);
static_assert(entry_after(Entry::zoom_picture_0, ZOOM_PICTURE_COUNT - 1) == Entry::zoom_picture_2);
static_assert(entry_after(Entry::lens_frames_0, LENS_ENTRY_COUNT - 1) == Entry::lens_frames_5);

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
    Entry entry;
    std::string_view name;    // as in the name table, at most 15 characters
    uint32_t decoded_bytes;   // what a good stream decodes to, exactly (a sprite's: from sprite_sizes)
    EntryStorage storage = EntryStorage::lzw;
};

namespace entry_detail {
constexpr uint32_t sprite_bytes(int n) { return uint32_t(sprite_sizes[size_t(n)].width) * sprite_sizes[size_t(n)].height; }
}  // namespace entry_detail

// One row per entry, indexed by it.
constexpr std::array<EntryRecord, ARCHIVE_ENTRY_COUNT> ENTRY_CATALOGUE = [] {
    using entry_detail::sprite_bytes;
    std::array<EntryRecord, ARCHIVE_ENTRY_COUNT> t = {{
        {Entry::interlaced_object_0, "part2mo.lz", 3'056},
        {Entry::interlaced_object_1, "part2ao.lz", 2'448},
        {Entry::interlaced_object_2, "part2xo.lz", 3'056},
        {Entry::first_song, "qorzax.lz", 312'557},
        {Entry::ripple_picture, "part1pic.lz", 64'000},
        {Entry::swirl_ring_points, "part6koo.lz", 64'802},
        {Entry::swirl_ring_colours, "part6col.lz", 64'802},
        {Entry::credits_plane_0, "part9pl0.lz", 38'400},
        {Entry::credits_plane_1, "part9pl1.lz", 38'400},
        {Entry::swirl_mix_table, "part6pcp.lz", 65'536},
        {Entry::sprite_0, "sx01.lz", 0},
        {Entry::sprite_1, "sx02.lz", 0},
        {Entry::sprite_2, "sx03.lz", 0},
        {Entry::sprite_3, "sx04.lz", 0},
        {Entry::sprite_4, "sx05.lz", 0},
        {Entry::sprite_5, "sx06.lz", 0},
        {Entry::sprite_6, "sx07.lz", 0},
        {Entry::sprite_7, "sx08.lz", 0},
        {Entry::sprite_8, "sx09.lz", 0},
        {Entry::sprite_9, "sx10.lz", 0},
        {Entry::sprite_10, "sx11.lz", 0},
        {Entry::sprite_11, "sx12.lz", 0},
        {Entry::sprite_12, "sx13.lz", 0},
        {Entry::sprite_13, "sx14.lz", 0},
        {Entry::sprite_14, "sx15.lz", 0},
        {Entry::sprite_15, "sx16.lz", 0},
        {Entry::sprite_16, "sx17.lz", 0},
        {Entry::sprite_17, "sx18.lz", 0},
        {Entry::sprite_18, "sx19.lz", 0},
        {Entry::sprite_19, "sx20.lz", 0},
        {Entry::sprite_20, "sx21.lz", 0},
        {Entry::unread_31, "part6trp.lz", 2, EntryStorage::raw},
        {Entry::lens_frames_0, "lens0105.lz", 320'000},
        {Entry::lens_frames_1, "lens0610.lz", 320'000},
        {Entry::lens_frames_2, "lens1115.lz", 320'000},
        {Entry::lens_frames_3, "lens1620.lz", 320'000},
        {Entry::lens_frames_4, "lens2125.lz", 320'000},
        {Entry::lens_frames_5, "lens2630.lz", 320'000},
        {Entry::lens_trail_object, "part4co.lz", 6'976},
        {Entry::lens_texture, "egyipt.lz", 65'536},
        {Entry::lens_mix_table, "egyippcp.lz", 65'536},
        {Entry::lens_crossing_object, "part4c9o.lz", 3'936},
        {Entry::reflection_mirrored_object, "part3ao.lz", 4'032},
        {Entry::reflection_band, "part3ast.lz", 38'400},
        {Entry::reflection_texture, "part3tut.lz", 65'536},
        {Entry::reflection_mix_table, "part3pcp.lz", 65'536},
        {Entry::reflection_shiny_object, "part3ko.lz", 3'632},
        {Entry::sliding_object, "part7ro.lz", 33'040},
        {Entry::zoom_picture_0, "part7p1.lz", 65'536},
        {Entry::zoom_picture_1, "part7p2.lz", 65'536},
        {Entry::zoom_picture_2, "part7p3.lz", 65'536},
        {Entry::rock_band_object, "part0slp.lz", 3'856},
        {Entry::rock_texture, "part0txt.lz", 65'536},
        {Entry::unread_53, "lens3133.lz", 3, EntryStorage::raw},
        {Entry::rock_band_map_object, "part0tlp.lz", 3'856},
        {Entry::swirl_portrait, "part6pic.lz", 307'200},
        {Entry::rock_band_sky, "part0htr.lz", 65'536},
        {Entry::interlude_picture, "wild.lz", 307'200},
        {Entry::second_song, "qorzax2.lz", 318'205},
        {Entry::title_strip, "partap1.lz", 30'080},
        {Entry::title_picture, "partap2.lz", 64'000},
        {Entry::sliding_picture, "thenext.lz", 128'000},
        {Entry::blended_closing_picture, "part5htr.lz", 64'000},
        {Entry::blended_planar_texture, "part5tx0.lz", 65'536},
        {Entry::blended_env_texture, "part5tx1.lz", 65'536},
        {Entry::blended_mix_table, "part5pcp.lz", 65'536},
        {Entry::blended_object, "part5ail.lz", 3'952},
        {Entry::unread_67, "egyyyyyy.lz", 3, EntryStorage::raw},
        {Entry::blended_final_picture, "part5ht2.lz", 64'000},
    }};
    for (int n = 0; n < SPRITE_COUNT; ++n)
        t[entry_index(entry_after(Entry::sprite_0, n))].decoded_bytes = sprite_bytes(n);
    return t;
}();
static_assert([] {
    for (size_t i = 0; i < ARCHIVE_ENTRY_COUNT; ++i)
        if (entry_index(ENTRY_CATALOGUE[i].entry) != i) return false;
    return true;
}(), "each row sits at its entry's number");

constexpr const EntryRecord& catalogue_row(Entry e) { return ENTRY_CATALOGUE[entry_index(e)]; }

// The largest entry: a good stream never decodes to more.
constexpr uint32_t LARGEST_ENTRY_BYTES = [] {
    uint32_t most = 0;
    for (const EntryRecord& e : ENTRY_CATALOGUE) most = e.decoded_bytes > most ? e.decoded_bytes : most;
    return most;
}();

static_assert(catalogue_row(Entry::sprite_0).decoded_bytes == 15'104 &&
              catalogue_row(Entry::sprite_20).decoded_bytes == 18'840);
static_assert(catalogue_row(Entry::sprite_14).decoded_bytes == 21'504, "the largest sprite fills the sprite slot");
static_assert(LARGEST_ENTRY_BYTES == 320'000);
static_assert([] {
    for (const EntryRecord& e : ENTRY_CATALOGUE)
        if (e.name.empty() || e.name.size() > 15) return false;
    return true;
}(), "every name fits its 16-byte slot of the name table with its NUL");

// The row of entry number `index`; null past the last entry (numbers that
// come from outside: a command line, a test).
constexpr const EntryRecord* entry_record(ArchiveIndex index) {
    return index < ARCHIVE_ENTRY_COUNT ? &ENTRY_CATALOGUE[index] : nullptr;
}

}  // namespace sg
