// PNG files of scaled pictures, through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sg::host {

// Writes width x height pixels (0x00RRGGBB, row-major) as an 8-bit RGB PNG.
// Returns an empty string on success, else what went wrong.
std::string write_png(const std::string& path, int width, int height,
                      const std::vector<uint32_t>& pixels);

}  // namespace sg::host
