// The virtual clock, the timer interrupt and the scheduling of handlers.
#include <gtest/gtest.h>

#include "support/flat_real_mode.h"
#include "support/quiet_machine.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/pic.h"
#include "pc/vga_registers.h"
#include "pc/pit.h"

namespace sg::pc {
namespace {


// Hooks vector 08h with a handler that records the clock it runs at and
// acknowledges the interrupt.
struct TimerProbe {
    std::vector<uint64_t> times;
    void install(Machine& m) {
        m.write_vector(0x08, m.register_native("test:int08", [this](Machine& mm, Regs&) {
            times.push_back(mm.now());
            mm.out8(0x20, 0x20);
        }));
    }
};

void program_channel0(Machine& m, uint16_t divisor) {
    m.out8(0x43, 0x34);
    m.out8(0x40, uint8_t(divisor));
    m.out8(0x40, uint8_t(divisor >> 8));
}

TEST(MachineClock, BiosTickCountsAt18HzAfterReset) {
    Machine m(test_support::quiet_machine());
    const uint32_t before = m.read32(0x46C);
    while (m.now() < PIT_INPUT_HZ) m.cpu_spend(1000);  // one virtual second
    EXPECT_EQ(m.read32(0x46C) - before, 18u);  // 1,193,182 / 65,536 = 18.2
}

// Charges carry their remainder exactly: after any mix of small, large and
// very large charges, at any CPU speed, the clock is the whole PIT clocks of
// their sum.
TEST(MachineClock, CpuChargesAddUpToTheWholeClocksOfTheirSum) {
    for (int step = 0; step < 40; ++step) {
        const double speed = 0.25 + 0.0937 * step;
        MachineSettings settings = test_support::quiet_machine();
        settings.cpu_speed = speed;
        Machine m(settings);
        m.cli();  // no handler's cost in the sum
        const auto cpu_hz = std::max<uint64_t>(1, uint64_t(double(m.costs().cpu_hz) * speed));
        const uint64_t start = m.now();
        // The sum's whole clocks, kept as clocks and a remainder of cycles x
        // PIT_INPUT_HZ so that it cannot overflow.
        uint64_t clocks = 0, remainder = 0;
        const auto expect_after = [&](uint64_t c) {
            m.cpu_spend(c);
            const uint64_t units = c * PIT_INPUT_HZ;
            remainder += units % cpu_hz;
            clocks += units / cpu_hz + remainder / cpu_hz;
            remainder %= cpu_hz;
            ASSERT_EQ(m.now() - start, clocks) << speed << " " << c;
        };
        // Whole multiples of the CPU clock from a clock with no remainder,
        // where a quotient taken through a rounded reciprocal can land one
        // below; then one cycle either side of them.
        for (uint64_t j = 1; j <= 24; ++j) expect_after(j * cpu_hz);
        for (uint64_t j = 1; j <= 24; ++j)
            for (uint64_t c : {j * cpu_hz - 1, j * cpu_hz + 1}) expect_after(c);
        for (uint64_t c : {uint64_t(1), uint64_t(40), uint64_t(7), uint64_t(1'000'000), uint64_t(123'456'789),
                           uint64_t(3), cpu_hz - 1, cpu_hz, cpu_hz + 1, uint64_t(9'999'999'999), uint64_t(55)})
            expect_after(c);
    }
}

// Repeated work taken in one go: a program repeating one charge (CPU work,
// or an access to a port of each cost) reaches every event at the same
// virtual time, with the same clock, remainders and totals at the end, as
// the charges one by one; and the runs stop short of `until`.
TEST(MachineClock, RepeatedChargesTakenInOneGoMatchTheChargesOneByOne) {
    struct Pacing : Pacer {
        std::vector<uint64_t> times;
        bool pace(uint64_t now) override {
            times.push_back(now);
            return true;
        }
    };
    struct Case {
        bool port;       // a port access, else cpu_spend
        uint64_t cycles;  // or the port
        double speed;
    };
    const Case cases[] = {{false, 40, 1.0},  {false, 7, 1.0},   {false, 120, 0.37}, {false, 20'000, 1.0},
                          {false, 1, 3.0},   {false, 333, 0.05}, {true, vga_port::INPUT_STATUS_1, 1.0},  {true, 0x300, 1.0},
                          {true, 0x21, 1.0},
                          // A CPU clock of 1,193,182 Hz: each cycle is one PIT clock exactly,
                          // so a run can end exactly on an event.
                          {false, 1, 0.0119318205}, {false, 3, 0.0119318205}};
    for (const Case& c : cases) {
        const uint64_t repeats = c.port ? 400'000 : 2'000'000 / (c.cycles + 3);
        const auto run = [&](bool in_one_go, Pacing& pacing) {
            MachineSettings settings = test_support::quiet_machine();
            settings.cpu_speed = c.speed;
            HostHooks hooks;
            hooks.pacer = &pacing;
            Machine m(settings, hooks);
            TimerProbe probe;
            probe.install(m);
            program_channel0(m, 1193);  // 1 kHz
            uint64_t taken = 0;
            for (uint64_t done = 0; done < repeats;) {
                if (in_one_go) {
                    const uint64_t left = repeats - done;
                    const uint64_t n = c.port ? m.port_accesses_before(uint16_t(c.cycles), UINT64_MAX, left)
                                              : m.cpu_repeats_before(c.cycles, UINT64_MAX, left);
                    if (c.port)
                        m.charge_port_accesses(uint16_t(c.cycles), n);
                    else
                        m.cpu_spend_repeated(c.cycles, n);
                    done += n;
                    taken += n;
                    if (done == repeats) break;
                }
                if (c.port)
                    m.in8(uint16_t(c.cycles));
                else
                    m.cpu_spend(c.cycles);
                ++done;
            }
            if (in_one_go) {
                EXPECT_GT(taken, repeats / 2) << c.cycles;
            }
            return std::vector<uint64_t>{m.now(), m.spent().cpu_cycles, m.spent().bus_ns, probe.times.size(),
                                         probe.times.empty() ? 0 : probe.times.back()};
        };
        Pacing one_by_one, in_one_go;
        EXPECT_EQ(run(true, in_one_go), run(false, one_by_one)) << c.cycles << " at " << c.speed;
        EXPECT_EQ(in_one_go.times, one_by_one.times) << c.cycles << " at " << c.speed;
    }
    // The runs end before `until`, and none are counted while a port
    // observer watches.
    Machine m(test_support::quiet_machine());
    m.cli();
    for (const uint64_t ahead : {1, 2, 3, 50, 999}) {
        const uint64_t until = m.now() + ahead;
        m.cpu_spend_repeated(40, m.cpu_repeats_before(40, until, UINT64_MAX));
        EXPECT_LT(m.now(), until);
        m.charge_port_accesses(vga_port::INPUT_STATUS_1,
                               m.port_accesses_before(vga_port::INPUT_STATUS_1, until, UINT64_MAX));
        EXPECT_LT(m.now(), until);
        while (m.now() < until) m.cpu_spend(40);
    }
    m.set_port_observer([](const Machine::PortAccess&) {});
    EXPECT_EQ(m.port_accesses_before(vga_port::INPUT_STATUS_1, UINT64_MAX, 100), 0u);
}

TEST(MachineClock, HandlerRunsAtTheTimeTheInterruptFellDue) {
    Machine m(test_support::quiet_machine());
    TimerProbe probe;
    probe.install(m);
    program_channel0(m, 1193);  // about 1 kHz
    const uint64_t start = m.now();
    // One large charge spanning several periods: each handler still runs at
    // its own due time, one period apart.
    m.cpu_spend(1'000'000);  // 10 ms at 100 MHz
    ASSERT_GE(probe.times.size(), 9u);
    // The handler sees the clock just after its entry cost (one or two PIT
    // clocks, as the cycle remainder falls), never the late main-program time.
    for (size_t i = 1; i < probe.times.size(); ++i)
        EXPECT_NEAR(double(probe.times[i] - probe.times[i - 1]), 1193.0, 1.0) << i;
    EXPECT_LT(probe.times.front(), start + 1193 + 10);
}

TEST(MachineClock, MaskedOrDisabledInterruptWaitsAndIsTakenOnce) {
    Machine m(test_support::quiet_machine());
    TimerProbe probe;
    probe.install(m);
    program_channel0(m, 1193);
    m.cli();
    m.cpu_spend(1'000'000);
    EXPECT_TRUE(probe.times.empty());
    const uint64_t at_sti = m.now();
    m.sti();  // a pending request is one bit: several periods give one interrupt
    ASSERT_EQ(probe.times.size(), 1u);
    EXPECT_GE(probe.times[0], at_sti);

    m.out8(0x21, uint8_t(m.pic().master_mask() | 1));
    const size_t taken = probe.times.size();
    m.cpu_spend(1'000'000);
    EXPECT_EQ(probe.times.size(), taken);
}

TEST(MachineClock, BusyWaitOnPortAlwaysAdvancesTime) {
    Machine m(test_support::quiet_machine());
    uint64_t last = m.now();
    for (int i = 0; i < 1000; ++i) {
        m.in8(0x300);
        EXPECT_GT(m.now(), last);
        last = m.now();
    }
}

TEST(MachineClock, HandlerCostIsLostByTheInterruptedProgram) {
    Machine plain(test_support::quiet_machine());
    Machine loaded(test_support::quiet_machine());
    loaded.write_vector(0x08, loaded.register_native("test:slow", [](Machine& mm, Regs&) {
        mm.cpu_spend(50'000);
        mm.out8(0x20, 0x20);
    }));
    for (int i = 0; i < 100; ++i) {
        plain.cpu_spend(100'000);
        loaded.cpu_spend(100'000);
    }
    EXPECT_GT(loaded.now(), plain.now());
}

// What port accesses cost, with the card at 240h and without it: a program
// that drives the card's ports must take the same time whether or not a
// card answers, and a word write to a device that takes bytes is two.
TEST(MachinePorts, AccessesCostTheSameWithOrWithoutTheCard) {
    enum class Access { in8, out8, out16 };
    struct Case {
        uint16_t port;
        Access access;
        uint32_t ns;  // what one access costs
    };
    const CostTable costs;
    const Case cases[] = {
        {0x344, Access::out16, costs.isa_port_ns},  // data low: a whole 16-bit register
        {0x342, Access::out16, costs.isa_port_ns},  // voice and register select together
        {0x345, Access::out8, costs.isa_port_ns},
        {0x347, Access::in8, costs.isa_port_ns},
        {0x300, Access::in8, costs.isa_port_ns},  // no card at all there
        {0x300, Access::out16, costs.isa_port_ns},
        {vga_port::SEQUENCER_INDEX, Access::out16, 2 * costs.vga_port_ns},  // the VGA takes index and data as bytes
    };
    constexpr int REPEATS = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        uint64_t spent[2] = {};
        for (const bool card : {false, true}) {
            MachineSettings s = test_support::quiet_machine();
            s.gus_present = card;
            s.gus_base = 0x240;
            Machine m(s);
            m.cli();  // no timer handler in the measurement
            const uint64_t t0 = m.now();
            for (int i = 0; i < REPEATS; ++i) {
                switch (c.access) {
                case Access::in8: m.in8(c.port); break;
                case Access::out8: m.out8(c.port, 0); break;
                case Access::out16: m.out16(c.port, 0x0300); break;
                }
            }
            spent[card] = m.now() - t0;
        }
        EXPECT_EQ(spent[0], spent[1]);
        EXPECT_EQ(spent[1], uint64_t(REPEATS) * c.ns * PIT_INPUT_HZ / 1'000'000'000u);
    }
}

TEST(MachineMemory, OutOfRangeAccessIsRefusedNotUndefined) {
    MachineSettings s = test_support::quiet_machine();
    s.xms_kb = 64;
    Machine m(s);
    test_support::enter_flat_real_mode(m);
    m.write8(EXTENDED_BASE + 64 * 1024 + 5, 0x12);
    EXPECT_EQ(m.read8(EXTENDED_BASE + 64 * 1024 + 5), 0xFF);
    m.write8(0xFFFFFFFF, 1);
    EXPECT_EQ(m.read8(0xFFFFFFFF), 0xFF);
    EXPECT_TRUE(m.ram(VIDEO_FIRST - 2, 4).empty());
    EXPECT_EQ(m.ram(EXTENDED_BASE, 64 * 1024).size(), 64u * 1024);
    EXPECT_TRUE(m.ram(EXTENDED_BASE, 64 * 1024 + 1).empty());
}

TEST(MachineMemory, FlatCopyUpwardsThroughOverlapRepeatsLikeRepMovsd) {
    Machine m(test_support::quiet_machine());
    test_support::enter_flat_real_mode(m);
    const uint32_t a = Machine::paragraph_linear(0x46BF);
    for (uint32_t i = 0; i < 8; ++i) m.write8(a + i, uint8_t(i + 1));
    m.flat_copy(a + 4, a, 8);  // dst above src, overlapping
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(m.read8(a + i), uint8_t(i % 4 + 1)) << i;

    for (uint32_t i = 0; i < 8; ++i) m.write8(a + 100 + i, uint8_t(i + 1));
    m.flat_copy(a + 98, a + 100, 8);  // downwards: a plain move
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(m.read8(a + 98 + i), uint8_t(i + 1));
}

TEST(MachineVectors, UnclaimedVectorIsAnIretAndVectorTableIsMemory) {
    Machine m(test_support::quiet_machine());
    Regs r;
    r.eax = 0x1234;
    m.int86(0x66, r);
    EXPECT_EQ(r.eax, 0x1234u);
    const FarPtr timer = m.read_vector(0x08);
    EXPECT_EQ(m.read16(0x20), timer.offset);
    EXPECT_EQ(m.read16(0x22), timer.segment);
    EXPECT_NE(m.native_at(timer), nullptr);
}

// The stub area is finite: once it is full a new routine is refused loudly,
// and the routines already given addresses keep them.
TEST(MachineVectors, RunningOutOfNativeSlotsIsAnErrorNotASilentIret) {
    Machine m(test_support::quiet_machine());
    int calls = 0;
    FarPtr first{}, last{};
    bool refused = false;
    for (int i = 0; i < 0x4000 && !refused; ++i) {
        try {
            last = m.register_native("test:" + std::to_string(i), [&calls](Machine&, Regs&) { ++calls; });
            if (i == 0) first = last;
        } catch (const std::length_error& e) {
            refused = true;
            EXPECT_NE(std::string(e.what()).find("test:"), std::string::npos) << e.what();
        }
    }
    ASSERT_TRUE(refused);
    Regs r;
    for (const FarPtr p : {first, last}) {
        const Machine::NativeRoutine* routine = m.native_at(p);
        ASSERT_NE(routine, nullptr);
        (*routine)(m, r);
    }
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace sg::pc

namespace sg::pc {
namespace {

TEST(FlatRealMode, AccessesPastRealModesReachFaultUntilTheSegmentsAreFlat) {
    MachineSettings s = test_support::quiet_machine();
    Machine m(s);
    m.set_a20(true);
    const uint32_t extended = EXTENDED_BASE + 0x1000;
    const uint32_t conventional = Machine::paragraph_linear(0x46BF);
    // What real-mode segment:offset reaches needs nothing.
    m.write8(REAL_MODE_LAST, 7);
    EXPECT_EQ(m.read8(REAL_MODE_LAST), 7);
    EXPECT_FALSE(m.ram(conventional, 16).empty());
    // A 32-bit offset past it, or any 32-bit move, faults with 64 KB limits.
    const struct {
        const char* what;
        std::function<void()> access;
    } faulting[] = {
        {"read8", [&] { m.read8(extended); }},
        {"write8", [&] { m.write8(extended, 1); }},
        {"ram", [&] { (void)m.ram(extended, 16); }},
        {"ram reaching past", [&] { (void)m.ram(REAL_MODE_LAST - 3, 8); }},
        {"flat_copy in conventional memory", [&] { m.flat_copy(conventional, conventional + 64, 16); }},
        {"flat_copy to extended memory", [&] { m.flat_copy(extended, conventional, 16); }},
    };
    for (const auto& f : faulting) EXPECT_THROW(f.access(), ProcessorFault) << f.what;

    test_support::enter_flat_real_mode(m);
    m.write8(extended, 0x5A);
    EXPECT_EQ(m.read8(extended), 0x5A);
    m.flat_copy(conventional, extended, 4);
    EXPECT_EQ(m.read8(conventional), 0x5A);
}

TEST(A20Gate, WhileClosedTheMegabyteAbove1MBWrapsOntoTheFirst) {
    MachineSettings s = test_support::quiet_machine();
    Machine m(s);
    test_support::enter_flat_real_mode(m);
    m.set_a20(false);
    m.write8(0x100005, 0x11);  // the high memory area folds onto 0000:0005
    EXPECT_EQ(m.read8(0x000005), 0x11);
    m.write8(EXTENDED_BASE + 0x20, 0x22);  // 110020h lands on 10020h
    EXPECT_EQ(m.read8(0x010020), 0x22);
    const auto span = m.ram(EXTENDED_BASE, 16);
    ASSERT_EQ(span.size(), 16u);
    EXPECT_EQ(span.data(), m.ram(0x010000, 16).data());
    // Bit 20 clear: 200000h is extended memory either way.
    m.write8(0x200000, 0x33);
    m.set_a20(true);
    EXPECT_EQ(m.read8(0x200000), 0x33);
    EXPECT_EQ(m.read8(0x100005), 0x00);  // now the real HMA
    m.write8(EXTENDED_BASE + 0x20, 0x44);
    EXPECT_EQ(m.read8(0x010020), 0x22);
    // A run across the fold cannot be one span: byte access goes on.
    m.set_a20(false);
    EXPECT_TRUE(m.ram(0x0FFFF8, 16).empty());
}

}  // namespace
}  // namespace sg::pc
