#include "pc/clock.h"

#include <algorithm>

namespace sg::pc {

Clock::Clock(uint64_t cpu_hz) : cpu_hz_(std::max<uint64_t>(1, cpu_hz)), cpu_hz_reciprocal_(UINT64_MAX / cpu_hz_) {}

void Clock::split_bus_charge(uint64_t ns) {
    // Most calls in a row charge the same access (a run of port accesses to
    // one device), so its split is kept.
    const uint64_t units = ns * PIT_INPUT_HZ;
    split_ns_ = ns;
    split_clocks_ = units / NS_PER_SECOND;
    split_remainder_ = units % NS_PER_SECOND;
}

uint64_t Clock::repeats_before(uint64_t units, uint64_t remainder, uint64_t denominator, uint64_t limit,
                               uint64_t max) const {
    if (limit <= now_ || max == 0) return 0;
    if (units == 0) return max;
    // k repeats move the clock by floor((k units + remainder) / denominator),
    // which must stay below limit - now: k units + remainder < that x
    // denominator. The distance is capped so that the product cannot
    // overflow; a longer stretch is taken in several goes.
    const uint64_t distance = std::min<uint64_t>(limit - now_, uint64_t(1) << 24);
    return std::min(max, (distance * denominator - remainder - 1) / units);
}

void Clock::charge_cpu_cycles_repeated(uint64_t cycles, uint64_t count) {
    spent_.cpu_cycles += cycles * count;
    charge_repeated(cycles * PIT_INPUT_HZ * count, cycle_remainder_, cpu_hz_);
}

void Clock::charge_bus_ns_repeated(uint64_t ns, uint64_t count) {
    spent_.bus_ns += ns * count;
    charge_repeated(ns * PIT_INPUT_HZ * count, ns_remainder_, NS_PER_SECOND);
}

void Clock::charge_repeated(uint64_t units, uint64_t& remainder, uint64_t denominator) {
    const uint64_t total = units + remainder;
    remainder = total % denominator;
    now_ += total / denominator;
}

}  // namespace sg::pc
