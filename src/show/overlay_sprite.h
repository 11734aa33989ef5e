// The overlay sprite: a small four-colour emblem laid over the bottom-right
// corner of a frame, value 0 transparent. Before each part that shows one the
// driver prepares the next emblem of a fixed cycle (the first of a run picked
// from the DOS clock), recoloured in that part's palette, into the frame
// store's sprite slot. The emblems' shapes are `sprite_sizes`.
#pragma once

#include <cstdint>

#include "archive/catalogue.h"

namespace sg::pc {
class Machine;
}

namespace sg {

struct Archive;

constexpr uint16_t NEW_PICK = 100;  // sprite_counter value that asks for a random start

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
