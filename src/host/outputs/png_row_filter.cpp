#include "host/outputs/png_row_filter.h"

#include <cstdlib>
#include <cstring>

namespace sg::host {

namespace {

// A filtered byte's weight: its magnitude as a signed byte (128 for 0x80).
inline uint32_t weight(int filtered) { return uint32_t(std::abs(int(int8_t(uint8_t(filtered))))); }

// The byte among left, above and above-left nearest to left + above -
// above-left, in that order on a tie; written without branches, so that
// the row's loop is vectorised.
inline int paeth_predictor(int left, int above, int above_left) {
    const int pa = std::abs(above - above_left);             // |p - left|
    const int pb = std::abs(left - above_left);              // |p - above|
    const int pc = std::abs(left + above - 2 * above_left);  // |p - above_left|
    const int not_left = (pa <= pb && pa <= pc) ? 0 : 1;
    const int b_or_c = pb <= pc ? above : above_left;
    return not_left ? b_or_c : left;
}

}  // namespace

PngRowFilter choose_png_row_filter(const uint8_t* row, const uint8_t* above, size_t bytes, size_t bpp) {
    const size_t head = bpp < bytes ? bpp : bytes;
    uint32_t none = 0, up = 0;
    for (size_t i = 0; i < bytes; ++i) {
        none += weight(row[i]);
        up += weight(row[i] - above[i]);
    }
    // A row like the one above (most rows of an enlarged picture): up's
    // bytes are all zero, and only an all-zero row weighs as little under
    // none (or sub, which comes after none).
    if (up == 0) return none == 0 ? PngRowFilter::none : PngRowFilter::up;
    uint32_t sub = 0, average = 0, paeth = 0;
    for (size_t i = 0; i < head; ++i) {
        sub += weight(row[i]);
        average += weight(row[i] - (above[i] >> 1));
        paeth += weight(row[i] - above[i]);
    }
    for (size_t i = head; i < bytes; ++i) {
        const int left = row[i - bpp], up_byte = above[i], up_left = above[i - bpp];
        sub += weight(row[i] - left);
        average += weight(row[i] - ((left + up_byte) >> 1));
        paeth += weight(row[i] - paeth_predictor(left, up_byte, up_left));
    }
    PngRowFilter best = PngRowFilter::none;
    uint32_t least = none;
    const uint32_t sums[] = {sub, up, average, paeth};
    for (int f = 0; f < 4; ++f)
        if (sums[f] < least) {
            least = sums[f];
            best = PngRowFilter(f + 1);
        }
    return best;
}

}  // namespace sg::host
