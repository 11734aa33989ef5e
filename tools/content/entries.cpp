#include "entries.h"

#include <array>
#include <stdexcept>
#include <string>

#include "archive/lzw.h"
#include "blended_object_content.h"
#include "credits_content.h"
#include "lens_frames.h"
#include "lens_trail_content.h"
#include "objects_interlace.h"
#include "parts/blended_object.h"
#include "parts/credits_scroll.h"
#include "parts/endless_zoom.h"
#include "parts/interlaced_objects.h"
#include "parts/lens_trail.h"
#include "parts/picture_interlude.h"
#include "parts/reflection.h"
#include "parts/ripple_logo.h"
#include "parts/rock_band.h"
#include "parts/sliding_picture.h"
#include "parts/swirl_portrait.h"
#include "parts/title_cards.h"
#include "portrait.h"
#include "reflection_content.h"
#include "rock_band_content.h"
#include "sliding_picture_content.h"
#include "ripple_pictures.h"
#include "songs/songs.h"
#include "sprites.h"
#include "title_cards.h"
#include "zoom_content.h"

namespace sg::content {

namespace {

// What the tools add to the show's record of one entry.
struct Row {
    Entry entry;
    EntryKind kind;
    uint16_t width, height;
    const Palette* palette;
    uint8_t colour_base;
    Generator make;
    std::string_view what;
};

using E = Entry;
using K = EntryKind;
constexpr const Palette* NONE = nullptr;
constexpr const Palette* INTERLACE = &INTERLACE_PALETTE;
constexpr const Palette* RIPPLE = &RIPPLE_PALETTE;
constexpr const Palette* LENS = &LENS_PALETTE;
constexpr const Palette* SWIRL_RINGS = &SWIRL_RING_PALETTE;
constexpr const Palette* SWIRL_PICTURE = &SWIRL_PICTURE_PALETTE;
constexpr const Palette* TITLE_STRIP = &TITLE_LIT_STRIP_PALETTE;
constexpr const Palette* TITLE_PICTURE = &TITLE_PICTURE_PALETTE;
constexpr const Palette* REFLECTION = &REFLECTION_PALETTE;
constexpr const Palette* INTERLUDE = &INTERLUDE_PALETTE;
constexpr const Palette* CREDITS = &CREDITS_PICTURE_PALETTE;
constexpr const Palette* ROCK_BAND = &ROCK_BAND_PALETTE;
constexpr const Palette* SLIDING_PICTURE = &SLIDING_PICTURE_PALETTE;
constexpr const Palette* ZOOM = &ZOOM_TEXTURE_PALETTE;
constexpr const Palette* BLENDED_SCENE = &BLENDED_SCENE_PALETTE;
constexpr const Palette* BLENDED_PICTURE = &BLENDED_PICTURE_PALETTE;

template <int N>
std::vector<uint8_t> sprite() { return make_sprite(N); }
template <int J>
std::vector<uint8_t> lens_entry() { return make_lens_entry(J); }

constexpr uint8_t base(int k) { return uint8_t(INTERLACE_COLOUR_BASE[k]); }

// One row per entry, at its entry's number.
constexpr Row ROWS[] = {
    {E::interlaced_object_0, K::object, 0, 0, INTERLACE, base(0), make_hourglass_object, "object"},
    {E::interlaced_object_1, K::object, 0, 0, INTERLACE, base(1), make_ring_object, "object"},
    {E::interlaced_object_2, K::object, 0, 0, INTERLACE, base(2), make_star_object, "object"},
    {E::first_song, K::song, 0, 0, NONE, 0, songs::make_song1_module, "song"},
    {E::ripple_picture, K::picture, 320, 0, RIPPLE, 0, make_ripple_pictures, "320-wide picture"},
    {E::swirl_ring_points, K::other, 0, 0, NONE, 0, make_ring_points, "table"},
    {E::swirl_ring_colours, K::other, 0, 0, SWIRL_RINGS, 0, make_ring_colours, "table"},
    {E::credits_plane_0, K::planar_bits, 640, 480, CREDITS, 0, make_credits_plane0, "bit plane of a 640x480 picture"},
    {E::credits_plane_1, K::planar_bits, 640, 480, CREDITS, 0, make_credits_plane1, "bit plane of a 640x480 picture"},
    {E::swirl_mix_table, K::picture, 256, 0, SWIRL_RINGS, 0, make_swirl_mix_table, "256x256 page"},
    {E::sprite_0, K::sprite, 0, 0, NONE, 0, sprite<0>, "overlay sprite"},
    {E::sprite_1, K::sprite, 0, 0, NONE, 0, sprite<1>, "overlay sprite"},
    {E::sprite_2, K::sprite, 0, 0, NONE, 0, sprite<2>, "overlay sprite"},
    {E::sprite_3, K::sprite, 0, 0, NONE, 0, sprite<3>, "overlay sprite"},
    {E::sprite_4, K::sprite, 0, 0, NONE, 0, sprite<4>, "overlay sprite"},
    {E::sprite_5, K::sprite, 0, 0, NONE, 0, sprite<5>, "overlay sprite"},
    {E::sprite_6, K::sprite, 0, 0, NONE, 0, sprite<6>, "overlay sprite"},
    {E::sprite_7, K::sprite, 0, 0, NONE, 0, sprite<7>, "overlay sprite"},
    {E::sprite_8, K::sprite, 0, 0, NONE, 0, sprite<8>, "overlay sprite"},
    {E::sprite_9, K::sprite, 0, 0, NONE, 0, sprite<9>, "overlay sprite"},
    {E::sprite_10, K::sprite, 0, 0, NONE, 0, sprite<10>, "overlay sprite"},
    {E::sprite_11, K::sprite, 0, 0, NONE, 0, sprite<11>, "overlay sprite"},
    {E::sprite_12, K::sprite, 0, 0, NONE, 0, sprite<12>, "overlay sprite"},
    {E::sprite_13, K::sprite, 0, 0, NONE, 0, sprite<13>, "overlay sprite"},
    {E::sprite_14, K::sprite, 0, 0, NONE, 0, sprite<14>, "overlay sprite"},
    {E::sprite_15, K::sprite, 0, 0, NONE, 0, sprite<15>, "overlay sprite"},
    {E::sprite_16, K::sprite, 0, 0, NONE, 0, sprite<16>, "overlay sprite"},
    {E::sprite_17, K::sprite, 0, 0, NONE, 0, sprite<17>, "overlay sprite"},
    {E::sprite_18, K::sprite, 0, 0, NONE, 0, sprite<18>, "overlay sprite"},
    {E::sprite_19, K::sprite, 0, 0, NONE, 0, sprite<19>, "overlay sprite"},
    {E::sprite_20, K::sprite, 0, 0, NONE, 0, sprite<20>, "overlay sprite"},
    {E::unread_31, K::other, 0, 0, NONE, 0, nullptr, "raw bytes"},
    {E::lens_frames_0, K::picture, 320, 0, LENS, 0, lens_entry<0>, "five lens frames"},
    {E::lens_frames_1, K::picture, 320, 0, LENS, 0, lens_entry<1>, "five lens frames"},
    {E::lens_frames_2, K::picture, 320, 0, LENS, 0, lens_entry<2>, "five lens frames"},
    {E::lens_frames_3, K::picture, 320, 0, LENS, 0, lens_entry<3>, "five lens frames"},
    {E::lens_frames_4, K::picture, 320, 0, LENS, 0, lens_entry<4>, "five lens frames"},
    {E::lens_frames_5, K::picture, 320, 0, LENS, 0, lens_entry<5>, "five lens frames"},
    {E::lens_trail_object, K::object, 0, 0, LENS, 0, make_medallion_object, "object"},
    {E::lens_texture, K::picture, 256, 0, LENS, 0, make_medallion_texture, "256x256 page"},
    {E::lens_mix_table, K::picture, 256, 0, LENS, 0, make_lens_mix_table, "mix table"},
    {E::lens_crossing_object, K::object, 0, 0, LENS, 0, make_hourglass_frame_object, "object"},
    {E::reflection_mirrored_object, K::object, 0, 0, REFLECTION, REFLECTION_DEPTH_FIRST, make_sandglass_object, "object"},
    {E::reflection_band, K::picture, 320, 0, REFLECTION, 0, make_band_picture, "320-wide picture"},
    {E::reflection_texture, K::picture, 256, 0, REFLECTION, 0, make_reflection_texture, "256x256 page"},
    {E::reflection_mix_table, K::picture, 256, 0, REFLECTION, 0, make_reflection_mix_table, "mix table"},
    {E::reflection_shiny_object, K::object, 0, 0, REFLECTION, 160, make_bead_object, "object"},
    {E::sliding_object, K::object, 0, 0, ZOOM, OBJECT_COLOUR_BASE, make_jewelled_hourglass_object, "object"},
    {E::zoom_picture_0, K::picture, 256, 0, ZOOM, 0, make_zoom_sun, "256x256 page"},
    {E::zoom_picture_1, K::picture, 256, 0, ZOOM, 0, make_zoom_eye, "256x256 page"},
    {E::zoom_picture_2, K::picture, 256, 0, ZOOM, 0, make_zoom_stars, "256x256 page"},
    {E::rock_band_object, K::object, 0, 0, ROCK_BAND, ROCK_TEXTURE_FIRST, make_rock_band_object, "object"},
    {E::rock_texture, K::picture, 256, 0, ROCK_BAND, 0, make_rock_texture, "256x256 page"},
    {E::unread_53, K::other, 0, 0, NONE, 0, nullptr, "raw bytes"},
    {E::rock_band_map_object, K::object, 0, 0, ROCK_BAND, ROCK_TEXTURE_FIRST, make_rock_band_map_object, "object"},
    {E::swirl_portrait, K::picture, 640, 0, SWIRL_PICTURE, 0, make_portrait_picture, "640x480 picture"},
    {E::rock_band_sky, K::picture, 256, 0, ROCK_BAND, 0, make_sky_map, "256x256 page"},
    {E::interlude_picture, K::picture, 640, 0, INTERLUDE, 0, make_interlude_picture, "640x480 picture"},
    {E::second_song, K::song, 0, 0, NONE, 0, songs::make_song2_module, "song"},
    {E::title_strip, K::picture, 320, 0, TITLE_STRIP, 0, make_title_strip, "320-wide picture"},
    {E::title_picture, K::picture, 320, 0, TITLE_PICTURE, 0, make_title_picture, "320-wide picture"},
    {E::sliding_picture, K::picture, 320, 0, SLIDING_PICTURE, 0, make_sliding_picture, "320-wide picture"},
    {E::blended_closing_picture, K::picture, 320, 0, BLENDED_SCENE, 0, make_closing_picture, "320-wide picture"},
    {E::blended_planar_texture, K::picture, 256, 0, BLENDED_SCENE, 0, make_emblem_texture, "256x256 page"},
    {E::blended_env_texture, K::picture, 256, 0, BLENDED_SCENE, 0, make_emblem_environment, "256x256 page"},
    {E::blended_mix_table, K::picture, 256, 0, BLENDED_SCENE, 0, make_blended_mix_table, "mix table"},
    {E::blended_object, K::object, 0, 0, BLENDED_SCENE, 64, make_emblem_object, "object"},
    {E::unread_67, K::other, 0, 0, NONE, 0, nullptr, "raw bytes"},
    {E::blended_final_picture, K::picture, 320, 0, BLENDED_PICTURE, 0, make_final_picture, "320-wide picture"},
};
static_assert(std::size(ROWS) == ARCHIVE_ENTRY_COUNT);
static_assert([] {
    for (int i = 0; i < ENTRY_COUNT; ++i)
        if (entry_index(ROWS[i].entry) != i) return false;
    return true;
}(), "one row per entry, at its entry's number");
static_assert([] {
    for (int n = 0; n < SPRITE_COUNT; ++n)
        if (ROWS[entry_index(entry_after(Entry::sprite_0, n))].kind != EntryKind::sprite) return false;
    return true;
}(), "the sprites' rows are where the show loads them");

const std::array<EntryInfo, ENTRY_COUNT>& table() {
    static const std::array<EntryInfo, ENTRY_COUNT> entries = [] {
        std::array<EntryInfo, ENTRY_COUNT> t{};
        for (int i = 0; i < ENTRY_COUNT; ++i) {
            const EntryRecord& e = ENTRY_CATALOGUE[size_t(i)];
            const Row& r = ROWS[i];
            EntryInfo info{e.name, e.decoded_bytes, e.storage == EntryStorage::raw, r.kind, r.width,
                           r.height, r.palette, r.colour_base, r.make, r.what};
            if (r.kind == EntryKind::sprite) {
                const SpriteSize size = sprite_sizes[size_t(i - entry_index(Entry::sprite_0))];
                info.width = size.width;
                info.height = size.height;
            }
            t[size_t(i)] = info;
        }
        return t;
    }();
    return entries;
}

}  // namespace

const EntryInfo& entry_info(Entry entry) {
    const ArchiveIndex index = entry_index(entry);
    if (index >= ENTRY_COUNT) throw std::out_of_range("no archive entry " + std::to_string(index));
    return table()[index];
}

bool has_generator(Entry entry) { return entry_info(entry).make != nullptr; }

std::vector<uint8_t> make_entry(Entry entry) {
    const EntryInfo& info = entry_info(entry);
    if (!info.make) return std::vector<uint8_t>(info.decoded_bytes, 0);
    std::vector<uint8_t> bytes = info.make();
    if (bytes.size() != info.decoded_bytes)
        throw std::runtime_error("entry " + std::to_string(entry_index(entry)) + " (" + std::string(info.name) + ") is " +
                                 std::to_string(bytes.size()) + " bytes, not " +
                                 std::to_string(info.decoded_bytes));
    return bytes;
}

std::vector<uint8_t> make_stored_entry(Entry entry) {
    std::vector<uint8_t> bytes = make_entry(entry);
    if (entry_info(entry).raw) return bytes;
    std::vector<uint8_t> stream = lzw_encode(bytes);
    // The decoder the show uses must give back exactly these bytes.
    const LzwDecoded check = lzw_decode_bytes(stream, bytes.size());
    if (check.status != LzwStatus::ok || check.bytes != bytes)
        throw std::runtime_error("entry " + std::to_string(entry_index(entry)) + " does not survive its LZW round trip");
    return stream;
}

}  // namespace sg::content
