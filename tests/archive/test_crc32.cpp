// CRC-32 against zlib's crc32, the reference the entry check names: the
// standard check value, and random buffers of every length around the
// eight-byte steps, whole and in pieces.
#include <gtest/gtest.h>
#include <zlib.h>

#include "archive/crc32.h"
#include "archive_fixture.h"

namespace sg {
namespace {

TEST(Crc32, MatchesZlib) {
    const std::string check = "123456789";
    EXPECT_EQ(crc32_update(0, test::bytes_of(check)), 0xCBF43926u);
    EXPECT_EQ(crc32_update(0, {}), 0u);
    const std::vector<uint8_t> data = test::noise(4099, 7);
    for (size_t n : {size_t(1), size_t(7), size_t(8), size_t(9), size_t(15), size_t(16), size_t(17), size_t(4099)}) {
        SCOPED_TRACE(n);
        const auto zlib = uint32_t(::crc32(0, data.data(), uInt(n)));
        EXPECT_EQ(crc32_update(0, std::span(data).first(n)), zlib);
        // In two pieces, the first of an odd length.
        const size_t cut = n / 3 | 1;
        if (cut < n) {
            const uint32_t first = crc32_update(0, std::span(data).first(cut));
            EXPECT_EQ(crc32_update(first, std::span(data).subspan(cut, n - cut)), zlib);
        }
    }
}

}  // namespace
}  // namespace sg
