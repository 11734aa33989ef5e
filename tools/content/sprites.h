// The 21 overlay sprites (archive entries 10..30): four-value emblems, 0 =
// transparent, 1 = outline and dark detail, 2 = body, 3 = highlight, so each
// reads in whatever three colours a part gives them. Drawn for the 320x200
// screen, where a pixel is 1.2 times taller than wide.
#pragma once

#include <cstdint>
#include <vector>

namespace sg::content {

constexpr int SPRITE_COUNT = 21;

struct SpriteSize {
    int width, height;
};
// The sizes the driver's sprite table gives, sprite n = archive entry 10 + n.
constexpr SpriteSize SPRITE_SIZES[SPRITE_COUNT] = {
    {118, 128}, {82, 143},  {88, 139},  {93, 110},  {106, 106}, {110, 149}, {114, 158},
    {125, 163}, {97, 164},  {120, 104}, {112, 158}, {116, 138}, {98, 126},  {105, 165},
    {128, 168}, {128, 109}, {103, 156}, {124, 155}, {83, 139},  {71, 151},  {120, 157},
};

// What each sprite shows.
inline constexpr const char* SPRITE_NAMES[SPRITE_COUNT] = {
    "hourglass", "ankh",     "obelisk",      "pyramid",   "sun disc", "eye",     "scarab",
    "lotus",     "feather",  "crescent",     "palm",      "jar",      "waves",   "cobra",
    "pylon",     "sun boat", "key",          "cartouche", "lamp",     "crook",   "star",
};

std::vector<uint8_t> make_sprite(int n);

}  // namespace sg::content
