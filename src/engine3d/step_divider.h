// The fillers' per-row and per-edge steps are 32-bit differences divided by
// a pixel or row count, truncated toward zero (the 386's IDIV). StepDivider
// gives exactly those quotients from one multiply each, so a row's two or
// three steps cost no division.
#pragma once

#include <array>
#include <cstdint>

namespace sg::engine3d {

// Why the multiply is exact: r is 1 / w enlarged by 2^-40, and the three
// roundings to double (of 1 / w, of the enlarged value, of n * r) move the
// product by a relative under 2^-51, so |n * r| lies above |n / w| by a
// relative 2^-40 +- 2^-51: by under 2^-8 / |w| for |n| <= 2^31. A quotient that
// is not whole is at least 1 / |w| from the next integer away from zero, and
// a whole one is only ever approached from beyond: truncating n * r gives
// the truncated n / w for every int32_t n and every w != 0. The quotient
// wraps to 32 bits as IDIV's register would hold it (only -2^31 / -1 leaves
// the range).
class StepDivider {
public:
    explicit StepDivider(int32_t w) : r_(reciprocal(w)) {}
    int32_t divide(int32_t n) const { return int32_t(uint32_t(uint64_t(int64_t(double(n) * r_)))); }

private:
    static constexpr double ENLARGE = 1.0 + 0x1p-40;
    // Divisors below this (the rows and spans of a 320x200 frame) are looked up.
    static constexpr int32_t TABLED = 1024;
    static constexpr std::array<double, TABLED> TABLE = [] {
        std::array<double, TABLED> t{};
        for (int32_t w = 1; w < TABLED; ++w) t[size_t(w)] = 1.0 / w * ENLARGE;
        return t;
    }();
    static double reciprocal(int32_t w) {
        if (w > 0 && w < TABLED) return TABLE[size_t(w)];
        if (w < 0 && w > -TABLED) return -TABLE[size_t(-w)];
        return 1.0 / double(w) * ENLARGE;
    }

    double r_;
};

}  // namespace sg::engine3d
