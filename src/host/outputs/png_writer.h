// PNG files of scaled pictures, through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/output_file.h"

namespace sg::host {

// Writes width x height pixels (0x00RRGGBB, row-major) as an 8-bit RGB PNG
// to `out` (not committed). Returns an empty string on success, else the
// whole message of what went wrong.
std::string write_png(cli::OutputFile& out, int width, int height, const std::vector<uint32_t>& pixels);
// The same as a file at `path`, put in place when it is whole.
std::string write_png(const std::string& path, int width, int height,
                      const std::vector<uint32_t>& pixels);

}  // namespace sg::host
