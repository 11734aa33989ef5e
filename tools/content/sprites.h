// The 21 overlay sprites (Entry::sprite_0..20): four-value emblems, 0 =
// transparent, 1 = outline and dark detail, 2 = body, 3 = highlight, so each
// reads in whatever three colours a part gives them. Drawn for the 320x200
// screen, where a pixel is 1.2 times taller than wide.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/catalogue.h"

namespace sg::content {

// Their sizes are the show's `sprite_sizes`, sprite n = entry_after(Entry::sprite_0, n).
// What each sprite shows.
inline constexpr const char* SPRITE_NAMES[SPRITE_COUNT] = {
    "hourglass", "ankh",     "obelisk",      "pyramid",   "sun disc", "eye",     "scarab",
    "lotus",     "feather",  "crescent",     "palm",      "jar",      "waves",   "cobra",
    "pylon",     "sun boat", "key",          "cartouche", "lamp",     "crook",   "star",
};

std::vector<uint8_t> make_sprite(int n);

}  // namespace sg::content
