// The overlay sprite: a small four-colour emblem laid over the bottom-right
// corner of a frame, value 0 transparent. Before each part that shows one the
// driver prepares the next emblem of a fixed cycle (the first of a run picked
// from the DOS clock), recoloured in that part's palette, into the frame
// store's sprite slot.
#pragma once

#include <array>
#include <cstdint>

namespace sg::pc {
class Machine;
}

namespace sg {

struct Archive;

constexpr int SPRITE_COUNT = 21;
constexpr uint16_t NEW_PICK = 100;  // sprite_counter value that asks for a random start

struct SpriteSize {
    uint16_t width;
    uint16_t height;
};

// Width and height of sprite n (archive entry 10 + n); the entries carry no
// header, so these are the only record of their shapes.
constexpr std::array<SpriteSize, SPRITE_COUNT> sprite_sizes = {{
    {118, 128}, {82, 143},  {88, 139},  {93, 110},  {106, 106}, {110, 149}, {114, 158},
    {125, 163}, {97, 164},  {120, 104}, {112, 158}, {116, 138}, {98, 126},  {105, 165},
    {128, 168}, {128, 109}, {103, 156}, {124, 155}, {83, 139},  {71, 151},  {120, 157},
}};

struct OverlaySprite {
    uint16_t sprite_counter = NEW_PICK;  // index into the cycle 0..20, 0..20
    uint16_t sprite_width = 0;
    uint16_t sprite_height = 0;
    uint32_t linear_base = 0;  // the frame store's, kept by the last preparation
};

// Loads the next emblem, gives its values 1, 2, 3 the colours c1, c2, c3 (one
// test after the other on the byte as changed so far) and stores it in the
// frame store's sprite slot.
void prepare_overlay_sprite(pc::Machine& m, OverlaySprite& s, Archive& archive, uint8_t c1, uint8_t c2,
                            uint8_t c3, uint32_t linear_base);

// Draws the last prepared emblem into a 320-byte-per-row frame at linear
// address `frame`, its bottom-right pixel on (319, 199).
void draw_overlay_sprite(pc::Machine& m, const OverlaySprite& s, uint32_t frame);

}  // namespace sg
