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
    int index;
    EntryKind kind;
    uint16_t width, height;
    const Palette* palette;
    uint8_t colour_base;
    Generator make;
    std::string_view what;
};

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

// One row per entry, in entry order.
constexpr Row ROWS[] = {
    {0, K::object, 0, 0, INTERLACE, base(0), make_hourglass_object, "object"},
    {1, K::object, 0, 0, INTERLACE, base(1), make_ring_object, "object"},
    {2, K::object, 0, 0, INTERLACE, base(2), make_star_object, "object"},
    {3, K::song, 0, 0, NONE, 0, songs::make_song1_module, "song"},
    {4, K::picture, 320, 0, RIPPLE, 0, make_ripple_pictures, "320-wide picture"},
    {5, K::other, 0, 0, NONE, 0, make_ring_points, "table"},
    {6, K::other, 0, 0, SWIRL_RINGS, 0, make_ring_colours, "table"},
    {7, K::planar_bits, 640, 480, CREDITS, 0, make_credits_plane0, "bit plane of a 640x480 picture"},
    {8, K::planar_bits, 640, 480, CREDITS, 0, make_credits_plane1, "bit plane of a 640x480 picture"},
    {9, K::picture, 256, 0, SWIRL_RINGS, 0, make_swirl_mix_table, "256x256 page"},
    {10, K::sprite, 0, 0, NONE, 0, sprite<0>, "overlay sprite"},
    {11, K::sprite, 0, 0, NONE, 0, sprite<1>, "overlay sprite"},
    {12, K::sprite, 0, 0, NONE, 0, sprite<2>, "overlay sprite"},
    {13, K::sprite, 0, 0, NONE, 0, sprite<3>, "overlay sprite"},
    {14, K::sprite, 0, 0, NONE, 0, sprite<4>, "overlay sprite"},
    {15, K::sprite, 0, 0, NONE, 0, sprite<5>, "overlay sprite"},
    {16, K::sprite, 0, 0, NONE, 0, sprite<6>, "overlay sprite"},
    {17, K::sprite, 0, 0, NONE, 0, sprite<7>, "overlay sprite"},
    {18, K::sprite, 0, 0, NONE, 0, sprite<8>, "overlay sprite"},
    {19, K::sprite, 0, 0, NONE, 0, sprite<9>, "overlay sprite"},
    {20, K::sprite, 0, 0, NONE, 0, sprite<10>, "overlay sprite"},
    {21, K::sprite, 0, 0, NONE, 0, sprite<11>, "overlay sprite"},
    {22, K::sprite, 0, 0, NONE, 0, sprite<12>, "overlay sprite"},
    {23, K::sprite, 0, 0, NONE, 0, sprite<13>, "overlay sprite"},
    {24, K::sprite, 0, 0, NONE, 0, sprite<14>, "overlay sprite"},
    {25, K::sprite, 0, 0, NONE, 0, sprite<15>, "overlay sprite"},
    {26, K::sprite, 0, 0, NONE, 0, sprite<16>, "overlay sprite"},
    {27, K::sprite, 0, 0, NONE, 0, sprite<17>, "overlay sprite"},
    {28, K::sprite, 0, 0, NONE, 0, sprite<18>, "overlay sprite"},
    {29, K::sprite, 0, 0, NONE, 0, sprite<19>, "overlay sprite"},
    {30, K::sprite, 0, 0, NONE, 0, sprite<20>, "overlay sprite"},
    {31, K::other, 0, 0, NONE, 0, nullptr, "raw bytes"},
    {32, K::picture, 320, 0, LENS, 0, lens_entry<0>, "five lens frames"},
    {33, K::picture, 320, 0, LENS, 0, lens_entry<1>, "five lens frames"},
    {34, K::picture, 320, 0, LENS, 0, lens_entry<2>, "five lens frames"},
    {35, K::picture, 320, 0, LENS, 0, lens_entry<3>, "five lens frames"},
    {36, K::picture, 320, 0, LENS, 0, lens_entry<4>, "five lens frames"},
    {37, K::picture, 320, 0, LENS, 0, lens_entry<5>, "five lens frames"},
    {38, K::object, 0, 0, LENS, 0, make_medallion_object, "object"},
    {39, K::picture, 256, 0, LENS, 0, make_medallion_texture, "256x256 page"},
    {40, K::picture, 256, 0, LENS, 0, make_lens_mix_table, "mix table"},
    {41, K::object, 0, 0, LENS, 0, make_hourglass_frame_object, "object"},
    {42, K::object, 0, 0, REFLECTION, REFLECTION_DEPTH_FIRST, make_sandglass_object, "object"},
    {43, K::picture, 320, 0, REFLECTION, 0, make_band_picture, "320-wide picture"},
    {44, K::picture, 256, 0, REFLECTION, 0, make_reflection_texture, "256x256 page"},
    {45, K::picture, 256, 0, REFLECTION, 0, make_reflection_mix_table, "mix table"},
    {46, K::object, 0, 0, REFLECTION, 160, make_bead_object, "object"},
    {47, K::object, 0, 0, ZOOM, OBJECT_COLOUR_BASE, make_jewelled_hourglass_object, "object"},
    {48, K::picture, 256, 0, ZOOM, 0, make_zoom_sun, "256x256 page"},
    {49, K::picture, 256, 0, ZOOM, 0, make_zoom_eye, "256x256 page"},
    {50, K::picture, 256, 0, ZOOM, 0, make_zoom_stars, "256x256 page"},
    {51, K::object, 0, 0, ROCK_BAND, ROCK_TEXTURE_FIRST, make_rock_band_object, "object"},
    {52, K::picture, 256, 0, ROCK_BAND, 0, make_rock_texture, "256x256 page"},
    {53, K::other, 0, 0, NONE, 0, nullptr, "raw bytes"},
    {54, K::object, 0, 0, ROCK_BAND, ROCK_TEXTURE_FIRST, make_rock_band_map_object, "object"},
    {55, K::picture, 640, 0, SWIRL_PICTURE, 0, make_portrait_picture, "640x480 picture"},
    {56, K::picture, 256, 0, ROCK_BAND, 0, make_sky_map, "256x256 page"},
    {57, K::picture, 640, 0, INTERLUDE, 0, make_interlude_picture, "640x480 picture"},
    {58, K::song, 0, 0, NONE, 0, songs::make_song2_module, "song"},
    {59, K::picture, 320, 0, TITLE_STRIP, 0, make_title_strip, "320-wide picture"},
    {60, K::picture, 320, 0, TITLE_PICTURE, 0, make_title_picture, "320-wide picture"},
    {61, K::picture, 320, 0, SLIDING_PICTURE, 0, make_sliding_picture, "320-wide picture"},
    {62, K::picture, 320, 0, BLENDED_SCENE, 0, make_closing_picture, "320-wide picture"},
    {63, K::picture, 256, 0, BLENDED_SCENE, 0, make_emblem_texture, "256x256 page"},
    {64, K::picture, 256, 0, BLENDED_SCENE, 0, make_emblem_environment, "256x256 page"},
    {65, K::picture, 256, 0, BLENDED_SCENE, 0, make_blended_mix_table, "mix table"},
    {66, K::object, 0, 0, BLENDED_SCENE, 64, make_emblem_object, "object"},
    {67, K::other, 0, 0, NONE, 0, nullptr, "raw bytes"},
    {68, K::picture, 320, 0, BLENDED_PICTURE, 0, make_final_picture, "320-wide picture"},
};
static_assert(std::size(ROWS) == ARCHIVE_ENTRY_COUNT);
static_assert([] {
    for (int i = 0; i < ENTRY_COUNT; ++i)
        if (ROWS[i].index != i) return false;
    return true;
}(), "one row per entry, in entry order");
static_assert([] {
    for (int n = 0; n < SPRITE_COUNT; ++n)
        if (ROWS[FIRST_SPRITE_ENTRY + n].kind != EntryKind::sprite) return false;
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
                const SpriteSize size = sprite_sizes[size_t(i - FIRST_SPRITE_ENTRY)];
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

const EntryInfo& entry_info(int index) {
    if (index < 0 || index >= ENTRY_COUNT) throw std::out_of_range("no archive entry " + std::to_string(index));
    return table()[size_t(index)];
}

bool has_generator(int index) { return entry_info(index).make != nullptr; }

std::vector<uint8_t> make_entry(int index) {
    const EntryInfo& info = entry_info(index);
    if (!info.make) return std::vector<uint8_t>(info.decoded_bytes, 0);
    std::vector<uint8_t> bytes = info.make();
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
