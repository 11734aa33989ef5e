// sine_table: 4096 sines of amplitude 1023, indexed by angle >> 4 (angles in
// 65,536 units per turn). Entry i = round(1023 x sin(2 pi i / 4096)); values
// run from -1023 to 1023. The arithmetic that reads it divides by 1024, so
// every rotation shrinks coordinates by 1023/1024.
//
// Recipe (make_sine_table, for any amplitude up to 32767): the first quarter
// (0..1024) from a Taylor series evaluated in double at compile time
// (x <= pi/2, terms to x^33: error far below the 1e-9 that rounding could
// notice, as no entry of amplitude 1023 but 0 and 1023 is near a half), the
// rest by the symmetries sin(pi - x) = sin(x) and sin(x + pi) = -sin(x).
//
// Every other sine the show tabulates (the parts' waves) comes from the same
// recipe, `sine_of_turn_fraction`, never from the host's std::sin, so that
// the show is the same on every C library (the web page's included).
#pragma once

#include <array>
#include <cstdint>

namespace sg::engine3d {

namespace sine_detail {
constexpr double PI = 3.14159265358979323846264338327950288;

constexpr double taylor_sin(double x) {
    double term = x;
    double sum = x;
    for (int n = 1; n <= 16; ++n) {
        term = -term * x * x / double((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

}  // namespace sine_detail

// round(v) with halves away from zero; for v >= 0 the same as floor(v + 0.5).
constexpr int16_t round_to_int16(double v) {
    return int16_t(v >= 0 ? int(v + 0.5) : -int(-v + 0.5));
}

// sin(2 pi n / d) for a whole n and a whole d > 0 divisible by 4: n reduced
// into the first quarter turn by the exact symmetries, then the series.
constexpr double sine_of_turn_fraction(int64_t n, int64_t d) {
    using namespace sine_detail;
    const int64_t quarter = d / 4;
    n = ((n % d) + d) % d;
    if (n >= 2 * quarter) return -sine_of_turn_fraction(n - 2 * quarter, d);
    if (n > quarter) n = 2 * quarter - n;
    return taylor_sin(2.0 * PI * double(n) / double(d));
}

// Entry i = round(amplitude x sin(2 pi i / 4096)), i = 0..4095.
constexpr std::array<int16_t, 4096> make_sine_table(double amplitude) {
    std::array<int16_t, 4096> t{};
    for (int i = 0; i <= 1024; ++i) t[i] = round_to_int16(amplitude * sine_of_turn_fraction(i, 4096));
    for (int i = 1025; i < 2048; ++i) t[i] = t[2048 - i];
    for (int i = 2048; i < 4096; ++i) t[i] = int16_t(-t[i - 2048]);
    return t;
}

inline constexpr std::array<int16_t, 4096> sine_table = make_sine_table(1023.0);

// sin and cos of a 16-bit angle, amplitude 1023.
constexpr int32_t sin_of(uint16_t angle) { return sine_table[angle >> 4]; }
constexpr int32_t cos_of(uint16_t angle) { return sine_table[((angle >> 4) + 1024) & 4095]; }

}  // namespace sg::engine3d
