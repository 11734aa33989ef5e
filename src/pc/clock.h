// The machine's virtual clock: PIT input clocks since power-on, moved on by
// charges of CPU cycles (at the machine's CPU clock) and of bus nanoseconds.
// A charge is worth a whole number of PIT clocks and a remainder; the
// remainders are carried, so that any run of charges moves the clock exactly
// as far as one charge of their sum would. The clock only counts: the
// Machine decides what falls due after a charge (machine.h).
//
// The charges are on the hottest path of the whole show (every port access
// and every busy-wait poll makes one), so they are inline and need no
// division: a CPU charge divides through a fixed-point reciprocal of the CPU
// clock, and a run of bus charges of one size reuses the split of the last
// one.
#pragma once

#include <cstdint>

namespace sg::pc {

constexpr uint64_t PIT_INPUT_HZ = 1'193'182;

// The high 64 bits of the 128-bit product a x b.
inline uint64_t high_product(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__) && !defined(__wasm__)
    __extension__ using Wide = unsigned __int128;
    return uint64_t(Wide(a) * b >> 64);
#else
    // From 32-bit halves, where the host has no 128-bit product of its own.
    const uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32, b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
    const uint64_t lo_lo = a_lo * b_lo, hi_lo = a_hi * b_lo, lo_hi = a_lo * b_hi;
    const uint64_t middle = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFFu) + lo_hi;
    return a_hi * b_hi + (hi_lo >> 32) + (middle >> 32);
#endif
}

class Clock {
public:
    // `cpu_hz`: the effective CPU clock (at least 1).
    explicit Clock(uint64_t cpu_hz);

    uint64_t now() const { return now_; }
    uint64_t cpu_hz() const { return cpu_hz_; }
    // Sets the time without charging: for an interrupt that runs at the time
    // it fell due, and for the interrupted program's time after it.
    void set_now(uint64_t t) { now_ = t; }

    // What has been charged since power-on, for measurements: CPU cycles,
    // bus nanoseconds, and the bus nanoseconds of each kind of access.
    struct Spent {
        uint64_t cpu_cycles = 0;
        uint64_t bus_ns = 0;
        uint64_t bus_ns_by_work[4] = {0, 0, 0, 0};  // indexed by BusWork
    };
    const Spent& spent() const { return spent_; }
    Spent& spent() { return spent_; }

    void charge_cpu_cycles(uint64_t cycles) {
        spent_.cpu_cycles += cycles;
        // The whole clocks of the charge and the carried remainder together:
        // the reciprocal, floor((2^64 - 1) / cpu_hz_), gives the quotient or
        // one below it, and the remainder shows which.
        const uint64_t total = cycles * PIT_INPUT_HZ + cycle_remainder_;
        uint64_t clocks = high_product(total, cpu_hz_reciprocal_);
        uint64_t remainder = total - clocks * cpu_hz_;
        if (remainder >= cpu_hz_) {
            ++clocks;
            remainder -= cpu_hz_;
        }
        cycle_remainder_ = remainder;
        now_ += clocks;
    }
    void charge_bus_ns(uint64_t ns) {
        spent_.bus_ns += ns;
        // The whole clocks and the part of one that `ns` is worth, then the
        // remainder carried: the same as dividing the sum.
        if (ns != split_ns_) split_bus_charge(ns);
        uint64_t clocks = split_clocks_;
        uint64_t remainder = ns_remainder_ + split_remainder_;
        if (remainder >= NS_PER_SECOND) {
            remainder -= NS_PER_SECOND;
            ++clocks;
        }
        ns_remainder_ = remainder;
        now_ += clocks;
    }

    // Repeats of a charge that keep the clock below `limit`, at most `max`
    // (the charges the Machine may take in one go before anything falls
    // due), and those repeats charged exactly as one by one.
    uint64_t cpu_repeats_before(uint64_t cycles, uint64_t limit, uint64_t max) const {
        return repeats_before(cycles * PIT_INPUT_HZ, cycle_remainder_, cpu_hz_, limit, max);
    }
    void charge_cpu_cycles_repeated(uint64_t cycles, uint64_t count);
    uint64_t bus_repeats_before(uint64_t ns, uint64_t limit, uint64_t max) const {
        return repeats_before(ns * PIT_INPUT_HZ, ns_remainder_, NS_PER_SECOND, limit, max);
    }
    void charge_bus_ns_repeated(uint64_t ns, uint64_t count);

private:
    static constexpr uint64_t NS_PER_SECOND = 1'000'000'000u;
    void split_bus_charge(uint64_t ns);
    // A charge worth `units` / `denominator` PIT clocks with `remainder`
    // carried.
    void charge_repeated(uint64_t units, uint64_t& remainder, uint64_t denominator);
    // Repeats of a charge worth `units` / `denominator` PIT clocks, with
    // `remainder` carried, that keep the clock below `limit`.
    uint64_t repeats_before(uint64_t units, uint64_t remainder, uint64_t denominator, uint64_t limit,
                            uint64_t max) const;

    uint64_t now_ = 0;
    Spent spent_;
    uint64_t cpu_hz_;
    uint64_t cpu_hz_reciprocal_;    // floor((2^64 - 1) / cpu_hz_)
    uint64_t cycle_remainder_ = 0;  // cycles x PIT_INPUT_HZ not yet worth one PIT clock
    uint64_t ns_remainder_ = 0;  // ns x PIT_INPUT_HZ not yet worth one PIT clock
    // The last bus charge split into whole PIT clocks and the remainder
    // (ns x PIT_INPUT_HZ modulo 10^9).
    uint64_t split_ns_ = 0;
    uint64_t split_clocks_ = 0;
    uint64_t split_remainder_ = 0;
};

}  // namespace sg::pc
