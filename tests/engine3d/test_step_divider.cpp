// StepDivider against the plain rule it stands for: the quotient truncated
// toward zero, wrapped to 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "engine3d/step_divider.h"

namespace sg::engine3d::test {
namespace {

int32_t truncated_quotient(int32_t n, int32_t w) { return int32_t(uint32_t(uint64_t(int64_t(n) / int64_t(w)))); }

// Numerators at the ends of the range and on either side of multiples of w,
// where a reciprocal that is a little low or a little high shows first;
// divisors on both sides of the looked-up range, of either sign.
TEST(StepDivider, MatchesTruncatingDivisionAtEveryEdge) {
    constexpr int32_t MIN = std::numeric_limits<int32_t>::min(), MAX = std::numeric_limits<int32_t>::max();
    const int32_t divisors[] = {1,  2,    3,     7,     100,   101,    321,   1023,  1024, 1025,
                                32768, 65535, MAX, -1,  -2,    -3,     -321,  -1023, -1024, -32767, MIN};
    for (const int32_t w : divisors) {
        const StepDivider divider(w);
        for (const int64_t base : {int64_t(0), int64_t(MIN), int64_t(MAX), int64_t(w), int64_t(w) * 255,
                                   int64_t(w) * 65536, -int64_t(w) * 65536, int64_t(MAX) / w * w,
                                   int64_t(MIN) / w * w}) {
            for (int64_t d = -2; d <= 2; ++d) {
                const int64_t n = base + d;
                if (n < MIN || n > MAX) continue;
                ASSERT_EQ(divider.divide(int32_t(n)), truncated_quotient(int32_t(n), w)) << n << " / " << w;
            }
        }
    }
}

TEST(StepDivider, TheOneQuotientOutOfRangeWrapsAsTheRegisterWould) {
    EXPECT_EQ(StepDivider(-1).divide(std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::min());
}

// Every numerator of a span's or an edge's step (8.16 differences of bytes)
// over every width a row of the frame can have.
TEST(StepDivider, MatchesOverTheFramesWidths) {
    for (int32_t w = -330; w <= 330; ++w) {
        if (w == 0) continue;
        const StepDivider divider(w);
        for (int32_t n = -(256 << 16); n <= (256 << 16); n += 4093)
            ASSERT_EQ(divider.divide(n), truncated_quotient(n, w)) << n << " / " << w;
    }
}

}  // namespace
}  // namespace sg::engine3d::test
