// PNG output for looking at content (libpng).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "video/palette.h"

namespace sg::content {

// An 8-bit indexed PNG in memory; the 6-bit palette is expanded as the DAC
// shows it. Nothing when libpng fails (it prints nothing).
std::optional<std::vector<uint8_t>> encode_png_indexed(int width, int height, const uint8_t* pixels,
                                                       const Palette& pal);

// Writes an 8-bit indexed PNG as encode_png_indexed makes it. Returns false
// (with errno-style reason left to the caller) on failure.
bool write_png_indexed(const std::string& path, int width, int height, const uint8_t* pixels, const Palette& pal);

// Writes an 8-bit RGB PNG of width * height * 3 bytes.
bool write_png_rgb(const std::string& path, int width, int height, const uint8_t* rgb);

}  // namespace sg::content
