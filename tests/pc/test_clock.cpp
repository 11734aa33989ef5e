// The virtual clock's charges: remainders carried exactly, and the repeats
// counted in one go neither short nor past the limit.
#include "pc/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sg::pc {
namespace {

constexpr uint64_t NS_PER_SECOND = 1'000'000'000u;

// Bus charges of changing sizes (each change makes a new split, each run of
// one size reuses it) leave the clock at the whole PIT clocks of their sum.
TEST(Clock, BusChargesAddUpToTheWholeClocksOfTheirSum) {
    // Two quarter seconds first: their remainders (half a PIT clock each)
    // add up to one clock exactly.
    const std::vector<uint64_t> charges = {250'000'000, 250'000'000, 300, 300, 300, 1'000, 1'000, 90, 300, 7, 0,
                                           838, 838, 839, 1, 1, 1, 120, 240, 999'999'999, 1'000'000'001, 300};
    Clock clock(100'000'000);
    uint64_t total_ns = 0;
    for (int round = 0; round < 50; ++round) {
        for (const uint64_t ns : charges) {
            clock.charge_bus_ns(ns);
            total_ns += ns;
            // total_ns stays far below 2^64 / PIT_INPUT_HZ.
            ASSERT_EQ(clock.now(), total_ns * PIT_INPUT_HZ / NS_PER_SECOND) << round << " " << ns;
        }
    }
    EXPECT_EQ(clock.spent().bus_ns, total_ns);
    EXPECT_EQ(clock.spent().cpu_cycles, 0u);
}

// CPU charges of every size, from a few cycles to whole minutes' worth, leave
// the clock at the whole PIT clocks of their sum at every CPU clock, the
// slowest and odd ones included, as the exact 128-bit quotient says.
TEST(Clock, CpuChargesAddUpToTheWholeClocksOfTheirSum) {
    __extension__ using Wide = unsigned __int128;
    const std::vector<uint64_t> charges = {0, 1, 2, 17, 28, 29, 57, 58, 300, 4'095, 65'536, 1'000'003,
                                           99'999'999, uint64_t(1) << 33, 7, (uint64_t(1) << 40) + 3, 1};
    for (const uint64_t cpu_hz : {uint64_t(1), uint64_t(3), uint64_t(333'333), uint64_t(33'000'000),
                                  uint64_t(66'666'667), uint64_t(3'300'000'000)}) {
        Clock clock(cpu_hz);
        Wide total_cycles = 0;
        for (int round = 0; round < 3; ++round) {
            for (const uint64_t cycles : charges) {
                clock.charge_cpu_cycles(cycles);
                total_cycles += cycles;
                ASSERT_EQ(clock.now(), uint64_t(total_cycles * PIT_INPUT_HZ / cpu_hz)) << cpu_hz << " " << cycles;
            }
        }
        EXPECT_EQ(clock.spent().cpu_cycles, uint64_t(total_cycles));
    }
}

// A charge taken k times in one go moves the clock as the k charges one by
// one do, and the count is the largest that keeps the clock below the limit.
TEST(Clock, RepeatsBeforeALimitAreTheMostThatStayBelowIt) {
    struct Case {
        bool bus;
        uint64_t amount;  // cycles or nanoseconds
        uint64_t cpu_hz;
        uint64_t ahead;   // the limit, in PIT clocks past now
    };
    const Case cases[] = {
        {false, 40, 100'000'000, 1},      {false, 40, 100'000'000, 1'000}, {false, 84, 100'000'000, 7},
        {false, 1, PIT_INPUT_HZ, 5},      {false, 3, 37'000'000, 2'000},   {true, 300, 100'000'000, 1},
        {true, 1'000, 100'000'000, 333}, {true, 838, 100'000'000, 50},   {true, 7, 100'000'000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.bus ? "bus " : "cpu ") << c.amount << " ahead " << c.ahead);
        Clock together(c.cpu_hz);
        Clock apart(c.cpu_hz);
        // An odd remainder to start from, the same on both.
        for (Clock* clock : {&together, &apart}) {
            clock->charge_cpu_cycles(17);
            clock->charge_bus_ns(123);
        }
        const uint64_t limit = together.now() + c.ahead;
        const uint64_t k = c.bus ? together.bus_repeats_before(c.amount, limit, UINT64_MAX)
                                 : together.cpu_repeats_before(c.amount, limit, UINT64_MAX);
        if (c.bus)
            together.charge_bus_ns_repeated(c.amount, k);
        else
            together.charge_cpu_cycles_repeated(c.amount, k);
        for (uint64_t i = 0; i < k; ++i) c.bus ? apart.charge_bus_ns(c.amount) : apart.charge_cpu_cycles(c.amount);
        EXPECT_LT(together.now(), limit);
        EXPECT_EQ(together.now(), apart.now());
        // One more reaches the limit, and the remainders agree: the next
        // charge of each kind lands both clocks on the same time.
        c.bus ? apart.charge_bus_ns(c.amount) : apart.charge_cpu_cycles(c.amount);
        EXPECT_GE(apart.now(), limit);
        c.bus ? together.charge_bus_ns(c.amount) : together.charge_cpu_cycles(c.amount);
        EXPECT_EQ(together.now(), apart.now());
        together.charge_cpu_cycles(99'999'999);
        apart.charge_cpu_cycles(99'999'999);
        EXPECT_EQ(together.now(), apart.now());
        EXPECT_EQ(together.spent().cpu_cycles, apart.spent().cpu_cycles);
        EXPECT_EQ(together.spent().bus_ns, apart.spent().bus_ns);
    }
}

TEST(Clock, NoRepeatsAtOrPastTheLimitOrWhenNoneAreAsked) {
    Clock clock(100'000'000);
    clock.charge_cpu_cycles(1'000'000);
    EXPECT_EQ(clock.cpu_repeats_before(40, clock.now(), 100), 0u);
    EXPECT_EQ(clock.bus_repeats_before(300, clock.now() - 1, 100), 0u);
    EXPECT_EQ(clock.cpu_repeats_before(40, clock.now() + 10, 0), 0u);
    // A charge worth nothing may repeat up to the count asked.
    EXPECT_EQ(clock.bus_repeats_before(0, clock.now() + 1, 100), 100u);
}

}  // namespace
}  // namespace sg::pc
