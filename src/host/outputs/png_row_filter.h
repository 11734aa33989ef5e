// The row filter libpng chooses by itself for an 8-bit picture, found here
// faster: of none, sub, up, average and Paeth, the one whose filtered bytes,
// read as signed bytes, have the least sum of magnitudes; the first of them
// on a tie.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sg::host {

enum class PngRowFilter : uint8_t { none, sub, up, average, paeth };

constexpr size_t PNG_ROW_FILTER_LONGEST_ROW_BYTES = size_t(1) << 24;  // 128 at most a byte, in 32 bits

// `row` and the unfiltered row above it, `bytes` long (at most the longest
// above), `bpp` bytes a pixel.
PngRowFilter choose_png_row_filter(const uint8_t* row, const uint8_t* above, size_t bytes, size_t bpp);

}  // namespace sg::host
