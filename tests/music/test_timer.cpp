// The timer: tick lengths per tempo, the PIT programming, and the interrupt
// handler's count of pre-ticks and ticks on the virtual clock.
#include <gtest/gtest.h>

#include "support/quiet_machine.h"
#include "gf1_recorder.h"
#include "module_builder.h"
#include "music/music.h"
#include "music/timer.h"
#include "pc/pic.h"
#include "pc/pit.h"

namespace sg::test {
namespace {

TEST(SetTempo, CountsPerTickAndPitDivisor) {
    struct Case {
        uint8_t tempo;
        uint16_t count, n, divisor;
    };
    const Case cases[] = {
        {125, 23'864, 20, 1193},
        {134, 22'261, 18, 1236},
        {127, 23'488, 19, 1236},
        {255, 11'698, 9, 1299},
        {46, 64'847, 54, 1200},
        {45, 64'847, 54, 1200},  // below 46: played at 46
        {32, 64'847, 54, 1200},
    };
    for (const Case& c : cases) {
        pc::Machine m(::sg::test_support::quiet_machine());
        ModulePlayer p;
        std::vector<std::pair<uint16_t, uint16_t>> writes;
        m.set_port_observer([&](const pc::Machine::PortAccess& a) {
            if (a.write) writes.push_back({a.port, a.value});
        });
        set_tempo(m, p, c.tempo);
        EXPECT_EQ(p.pit_count_per_tick, c.count) << int(c.tempo);
        EXPECT_EQ(p.subticks_per_tick, c.n) << int(c.tempo);
        EXPECT_EQ(p.subticks_pre_tick, c.n - 1) << int(c.tempo);
        EXPECT_EQ(writes, (std::vector<std::pair<uint16_t, uint16_t>>{
                              {0x43, 0x34}, {0x40, c.divisor & 0xFF}, {0x40, c.divisor >> 8}}))
            << int(c.tempo);
        EXPECT_EQ(m.pit().divisor(), c.divisor);
        m.set_port_observer({});
    }
}

struct PlayingFixture {
    pc::Machine m{::sg::test_support::quiet_machine()};
    ModulePlayer p;
    explicit PlayingFixture(const ModuleBuilder& b) {
        place_module(m, b.bytes());
        music_command(m, p, MUSIC_LOAD_MODULE, MODULE_AREA_SEGMENT);
        music_start(m, p);
    }
    void run_pit_clocks(uint64_t clocks) {
        const uint64_t end = m.now() + clocks;
        while (m.now() < end) m.cpu_spend(2000);
    }
};

TEST(PlayerInterrupt, TicksAtTheTempoWithThePreTickOnePeriodEarlier) {
    ModuleBuilder b(1, 1);
    PlayingFixture f(b);
    EXPECT_EQ(f.m.read_vector(TIMER_VECTOR), f.p.interrupt_handler);
    EXPECT_EQ(f.m.pic().master_mask() & 1, 0);
    // 20 interrupts of 1193 PIT clocks a tick at tempo 125.
    const uint64_t tick_clocks = 20 * 1193;
    const uint64_t start = f.m.now();
    uint32_t last_ticks = 0;
    std::vector<uint64_t> tick_times;
    std::vector<uint16_t> counters;
    while (f.m.now() < start + 10 * tick_clocks + 100) {
        f.m.cpu_spend(200);
        if (f.p.tick_count != last_ticks) {
            tick_times.push_back(f.m.now() - start);
            counters.push_back(f.p.subtick_counter);
            last_ticks = f.p.tick_count;
        }
    }
    ASSERT_EQ(tick_times.size(), 10u);
    for (size_t i = 0; i < tick_times.size(); ++i) {
        // The pre-tick is the 19th interrupt of each tick.
        EXPECT_NEAR(double(tick_times[i]), double(19 * 1193 + i * tick_clocks), 200.0) << i;
        EXPECT_EQ(counters[i], 19);
    }
}

TEST(PlayerInterrupt, RowsAdvanceAtSpeedSixAndTheFirstRowIsReadOnTheSixthTick) {
    ModuleBuilder b(1, 1);
    PlayingFixture f(b);
    const uint64_t tick_clocks = 20 * 1193;
    f.run_pit_clocks(5 * tick_clocks + 100);
    EXPECT_EQ(f.p.row_offset, 0);
    f.run_pit_clocks(tick_clocks);
    EXPECT_EQ(f.p.row_offset, CELL_BYTES);  // row 0 read on the sixth tick
    f.run_pit_clocks(6 * tick_clocks);
    EXPECT_EQ(f.p.row_offset, 2 * CELL_BYTES);
}

TEST(PlayerInterrupt, EndOfInterruptComesFirstAndTheTickUpdatesEveryChannel) {
    ModuleBuilder b(3, 1);
    PlayingFixture f(b);
    Gf1Recorder rec(f.m);
    f.p.subtick_counter = 19;  // the next interrupt is a tick
    player_interrupt(f.m, f.p);
    ASSERT_FALSE(rec.raw().empty());
    EXPECT_EQ(rec.raw().front().port, 0x20);
    EXPECT_EQ(rec.raw().front().value, 0x20);
    std::vector<uint8_t> voices;
    for (const Gf1Event& e : rec.events(f.p.gus_base))
        if (e.kind == Gf1Event::write16 && e.reg == pc::GF1_REG_FREQUENCY_CONTROL) voices.push_back(e.voice);
    EXPECT_EQ(voices, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(f.p.subtick_counter, 0);
    // A common interrupt only acknowledges and counts.
    rec.clear();
    player_interrupt(f.m, f.p);
    EXPECT_EQ(rec.raw().size(), 1u);
    EXPECT_EQ(f.p.subtick_counter, 1);
}

TEST(PlayerInterrupt, BiosClockStandsStillWhileThePlayerOwnsTheVector) {
    ModuleBuilder b(1, 1);
    PlayingFixture f(b);
    const uint32_t bios_ticks = f.m.read32(0x46C);
    f.run_pit_clocks(pc::PIT_INPUT_HZ);
    EXPECT_EQ(f.m.read32(0x46C), bios_ticks);
    EXPECT_EQ(f.p.tick_count, 50u);  // 1,193,182 / 23,860 = 50.0
    music_stop(f.m, f.p);
    f.run_pit_clocks(pc::PIT_INPUT_HZ);
    EXPECT_EQ(f.m.read32(0x46C) - bios_ticks, 18u);
    EXPECT_EQ(f.p.tick_count, 50u);
}

}  // namespace
}  // namespace sg::test
