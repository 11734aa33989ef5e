// PCG32 (O'Neill's permuted congruential generator, XSH RR variant) with our
// own range mapping, so every build and library gives the same numbers.
#pragma once

#include <cstdint>

namespace sg::content {

class Pcg32 {
public:
    explicit Pcg32(uint64_t seed, uint64_t stream = 0x5a4e47u) {
        inc_ = (stream << 1) | 1u;
        state_ = 0;
        next_u32();
        state_ += seed;
        next_u32();
    }

    uint32_t next_u32() {
        uint64_t old = state_;
        state_ = old * 6364136223846793005ull + inc_;
        uint32_t xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
        uint32_t rot = static_cast<uint32_t>(old >> 59);
        return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
    }

    // Uniform in [0, n) by rejection of the biased low range (n >= 1).
    uint32_t below(uint32_t n) {
        uint32_t threshold = (0u - n) % n;
        for (;;) {
            uint32_t r = next_u32();
            if (r >= threshold) return r % n;
        }
    }

    // Uniform in [0, 1) with 24 significant bits, exact in float and double.
    double unit() { return static_cast<double>(next_u32() >> 8) * (1.0 / 16777216.0); }

    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
    uint64_t state_;
    uint64_t inc_;
};

// Integer hashes of lattice coordinates (a lowbias32-style avalanche), for
// noise that does not depend on any generator's sequence.
constexpr uint32_t hash_u32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

constexpr uint32_t hash3(int32_t x, int32_t y, int32_t z, uint32_t seed) {
    uint32_t h = hash_u32(seed ^ 0x9e3779b9u);
    h = hash_u32(h ^ static_cast<uint32_t>(x));
    h = hash_u32(h ^ static_cast<uint32_t>(y) * 0x85ebca6bu);
    h = hash_u32(h ^ static_cast<uint32_t>(z) * 0xc2b2ae35u);
    return h;
}

// Hash to [0, 1).
constexpr double hash_unit(uint32_t h) { return static_cast<double>(h >> 8) * (1.0 / 16777216.0); }

}  // namespace sg::content
