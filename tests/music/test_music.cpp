// The control operations: the command table and its results, start and stop,
// positions and ticks as the show reads them.
#include <gtest/gtest.h>

#include "support/quiet_machine.h"
#include "gf1_recorder.h"
#include "module_builder.h"
#include "music/music.h"
#include "music/timer.h"
#include "pc/bios.h"
#include "pc/pic.h"
#include "pc/pit.h"

namespace sg::test {
namespace {

constexpr uint64_t TICK_125 = 20 * 1193;  // PIT clocks of one tick at tempo 125

void run_pit_clocks(pc::Machine& m, uint64_t clocks) {
    const uint64_t end = m.now() + clocks;
    while (m.now() < end) m.cpu_spend(2000);
}

// A song of speed 1 (a row per tick) over four entries, so positions move fast.
ModuleBuilder four_entry_song() {
    ModuleBuilder b(2, 2);
    b.orders = {0, 1, 0, 1};
    b.effect(0, 0, 0, 0x0F, 1);
    b.effect(1, 0, 0, 0x0F, 1);
    return b;
}

struct Playing {
    pc::Machine m;
    ModulePlayer p;
    explicit Playing(const ModuleBuilder& b, pc::MachineSettings s = ::sg::test_support::quiet_machine()) : m(std::move(s)) {
        place_module(m, b.bytes());
        music_command(m, p, MUSIC_LOAD_MODULE, MODULE_AREA_SEGMENT);
        music_start(m, p);
    }
    // Runs until the row `row` of `entry` has just been read.
    void until_read(int entry, int row) {
        const uint64_t give_up = m.now() + 60 * pc::PIT_INPUT_HZ;
        while (m.now() < give_up) {
            if (p.order_pos == entry && p.row_offset == (row + 1) * CELL_BYTES * p.channel_count) return;
            m.cpu_spend(500);
        }
        FAIL() << "never reached " << entry << "/" << row;
    }
};

TEST(MusicCommand, ResultsAndErrorFlag) {
    struct Case {
        uint8_t code;
        uint16_t result;
        bool error;
    };
    const Case cases[] = {{0x00, 0, false}, {0x05, 0, false}, {0x06, 3, true},  {0x07, 3, true},
                          {0x08, 0, false}, {0x09, 3, true},  {0x0F, 3, true},  {0x10, 0, false},
                          {0x12, 0, false}, {0x13, 3, true},  {0x1F, 3, true},  {0x21, 3, true},
                          {0x2F, 3, true},  {0x30, 3, true},  {0xFF, 3, true}};
    for (const Case& c : cases) {
        pc::Machine m(::sg::test_support::quiet_machine());
        ModulePlayer p;
        Gf1Recorder rec(m);
        const MusicCommandResult r = music_command(m, p, c.code);
        EXPECT_EQ(r.result, c.result) << std::hex << int(c.code);
        EXPECT_EQ(r.error, c.error) << std::hex << int(c.code);
        EXPECT_TRUE(rec.raw().empty()) << std::hex << int(c.code);
    }
}

TEST(MusicCommand, ProcessorBelow386FailsEveryCommandAndDoesNothing) {
    for (pc::CpuModel cpu : {pc::CpuModel::i8086, pc::CpuModel::i286}) {
        pc::MachineSettings s = ::sg::test_support::quiet_machine();
        s.cpu = cpu;
        pc::Machine m(s);
        ModulePlayer p;
        place_module(m, ModuleBuilder(1, 1).bytes());
        Gf1Recorder rec(m);
        for (uint8_t code : {uint8_t(0x00), uint8_t(0x20), uint8_t(0x30)}) {
            const MusicCommandResult r = music_command(m, p, code, MODULE_AREA_SEGMENT);
            EXPECT_EQ(r.result, MUSIC_PROCESSOR_TOO_OLD);
            EXPECT_TRUE(r.error);
        }
        EXPECT_TRUE(rec.raw().empty());
        EXPECT_EQ(p.module_segment, 0);
    }
    pc::MachineSettings s = ::sg::test_support::quiet_machine();
    s.cpu = pc::CpuModel::i386;
    pc::Machine m(s);
    ModulePlayer p;
    EXPECT_EQ(music_command(m, p, 0x10).result, MUSIC_DONE);
}

TEST(MusicCommand, LoadModuleRemembersMaskAndVectorAndQueuesThePans) {
    pc::Machine m(::sg::test_support::quiet_machine());
    ModulePlayer p;
    ModuleBuilder b(3, 1);
    b.pans = {5, 10, 0};
    place_module(m, b.bytes());
    m.out8(0x21, 0xB8);
    const pc::FarPtr bios = m.read_vector(0x08);
    Gf1Recorder rec(m);
    EXPECT_EQ(music_command(m, p, MUSIC_LOAD_MODULE, MODULE_AREA_SEGMENT).result, MUSIC_DONE);
    EXPECT_EQ(p.saved_pic_mask, 0xB8);
    EXPECT_EQ(p.saved_timer_vector, bios);
    EXPECT_EQ(p.channel_count, 3);
    EXPECT_EQ(p.pattern_count, 1);
    EXPECT_EQ(p.channels[0].pan_pending, 5);
    EXPECT_EQ(p.channels[1].pan_pending, 10);
    EXPECT_EQ(p.channels[2].pan_pending, 0);
    EXPECT_EQ(p.channels[3].pan_pending, NO_PAN);
    // The ramp rates, voices 31 down to 1, between mix control 3 and 1.
    std::vector<Gf1Event> tail;
    for (const Gf1Event& e : rec.events(p.gus_base))
        if (e.kind == Gf1Event::mix || e.reg == pc::GF1_REG_RAMP_RATE) tail.push_back(e);
    ASSERT_EQ(tail.size(), 33u);
    EXPECT_EQ(tail.front(), (Gf1Event{Gf1Event::mix, 0, 0, 3}));
    for (int v = 31; v >= 1; --v) EXPECT_EQ(tail[size_t(32 - v)], w8(uint8_t(v), pc::GF1_REG_RAMP_RATE, 0x14));
    EXPECT_EQ(tail.back(), (Gf1Event{Gf1Event::mix, 0, 0, 1}));
    EXPECT_TRUE(m.interrupt_flag());
}

TEST(MusicStop, RepeatedStopsLeaveTheStateOfOne) {
    Playing s(four_entry_song());
    s.m.out8(0x21, 0x00);
    run_pit_clocks(s.m, 10 * TICK_125);
    const uint8_t mask_at_load = s.p.saved_pic_mask;

    Gf1Recorder rec(s.m);
    music_stop(s.m, s.p);
    const auto first = rec.raw();
    const uint8_t mask = s.m.pic().master_mask();
    const pc::FarPtr vector = s.m.read_vector(0x08);
    rec.clear();
    music_stop(s.m, s.p);
    music_stop(s.m, s.p);
    EXPECT_EQ(s.m.pic().master_mask(), mask);
    EXPECT_EQ(mask, mask_at_load);
    EXPECT_EQ(s.m.read_vector(0x08), vector);
    EXPECT_EQ(vector, s.m.bios().timer_handler());
    EXPECT_EQ(s.m.pit().divisor(), 65536u);
    EXPECT_TRUE(s.m.interrupt_flag());
    // The second and third stops send what the first sent.
    ASSERT_EQ(rec.raw().size(), 2 * first.size());
    for (size_t i = 0; i < rec.raw().size(); ++i) {
        EXPECT_EQ(rec.raw()[i].port, first[i % first.size()].port) << i;
        EXPECT_EQ(rec.raw()[i].value, first[i % first.size()].value) << i;
    }
    // Every voice's volume set to 0.
    int zeroed = 0;
    for (const Gf1Event& e : rec.events(s.p.gus_base))
        if (e.kind == Gf1Event::write16 && e.reg == pc::GF1_REG_CURRENT_VOLUME && e.value == 0) ++zeroed;
    EXPECT_EQ(zeroed, 64);
}

TEST(MusicStop, StopTwiceThenLoadAndStartHooksTheTimerOnce) {
    Playing s(four_entry_song());
    music_stop(s.m, s.p);
    music_stop(s.m, s.p);
    ModuleBuilder second(1, 1);
    second.effect(0, 0, 0, 0x0F, 0x86);  // tempo 134
    place_module(s.m, second.bytes());
    music_command(s.m, s.p, MUSIC_LOAD_MODULE, MODULE_AREA_SEGMENT);
    EXPECT_EQ(s.p.saved_timer_vector, s.m.bios().timer_handler());
    music_start(s.m, s.p);
    EXPECT_EQ(s.m.read_vector(0x08), s.p.interrupt_handler);
    music_set_order(s.m, s.p, 0xFFFF);
    music_set_ticks(s.m, s.p, 0);
    run_pit_clocks(s.m, pc::PIT_INPUT_HZ);
    // 53.63 ticks a second once the row has set tempo 134 (one IRQ 0 per
    // divisor, not two).
    EXPECT_NEAR(double(music_get_ticks(s.m, s.p)), 53.0, 2.0);
    EXPECT_EQ(s.p.channel_count, 1);
    music_stop(s.m, s.p);
    EXPECT_EQ(s.m.read_vector(0x08), s.m.bios().timer_handler());
}

TEST(MusicStart, WhilePlayingRestartsTempo125AndAdvancesOneEntry) {
    ModuleBuilder b = four_entry_song();
    b.effect(0, 1, 0, 0x0F, 0x86);
    Playing s(b);
    s.until_read(0, 3);
    EXPECT_EQ(s.p.pit_count_per_tick, 22'261);
    const bool flag_before = s.m.interrupt_flag();
    music_start(s.m, s.p);
    EXPECT_EQ(s.m.interrupt_flag(), flag_before);
    EXPECT_EQ(s.p.pit_count_per_tick, START_PIT_COUNT_PER_TICK);
    EXPECT_EQ(s.p.order_pos, 1);
    EXPECT_EQ(s.p.row_offset, 0);
    EXPECT_EQ(s.p.saved_timer_vector, s.m.bios().timer_handler());
}

TEST(MusicStart, KeepsTheCallersInterruptFlag) {
    Playing s(four_entry_song());
    s.m.cli();
    music_start(s.m, s.p);
    EXPECT_FALSE(s.m.interrupt_flag());
    s.m.sti();
}

TEST(MusicSetOrder, ContinuesAtTheNextEntryAndWrapsAfterTheLast) {
    struct Case {
        uint16_t value;
        int entry;
    };
    for (const Case c : {Case{0xFFFF, 0}, Case{0, 1}, Case{2, 3}, Case{3, 0}}) {
        Playing s(four_entry_song());
        s.until_read(1, 10);
        music_set_order(s.m, s.p, c.value);
        EXPECT_EQ(music_get_position(s.m, s.p), uint16_t(c.entry << 8)) << c.value;
        const uint8_t countdown = s.p.row_countdown;
        EXPECT_EQ(countdown, 1);  // not reset
        s.until_read(c.entry, 0);
    }
}

TEST(MusicGetPosition, AfterTheLastRowOfAnEntryGivesTheNextEntryRowZero) {
    Playing s(four_entry_song());
    s.until_read(0, 62);
    EXPECT_EQ(music_get_position(s.m, s.p), 0x003F);
    // Row 63 read: the position is entry 1, row 0.
    while (music_get_position(s.m, s.p) == 0x003F) {}
    EXPECT_EQ(music_get_position(s.m, s.p), 0x0100);
}

TEST(MusicGetPosition, BusyWaitAdvancesTimeAndKeepsTheInterruptFlag) {
    Playing s(four_entry_song());
    const uint64_t start = s.m.now();
    while (music_get_position(s.m, s.p) < 0x0200) {}
    EXPECT_GT(s.m.now() - start, 130 * TICK_125);  // 6 + 127 ticks to read row 63 of entry 1
    EXPECT_TRUE(s.m.interrupt_flag());
    s.m.cli();
    const uint16_t pos = music_get_position(s.m, s.p);
    EXPECT_FALSE(s.m.interrupt_flag());
    EXPECT_EQ(music_get_position(s.m, s.p), pos);  // nothing ticks with interrupts off
    s.m.sti();
}

TEST(MusicTicks, SetThenGetGivesZeroOrOneAndBusyWaitsAdvance) {
    Playing s(four_entry_song());
    for (int i = 0; i < 200; ++i) {
        music_set_ticks(s.m, s.p, 0);
        const uint32_t t = music_get_ticks(s.m, s.p);
        EXPECT_LE(t, 1u);
        s.m.cpu_spend(997);
    }
    music_set_ticks(s.m, s.p, 0xFFFFFFFFu);
    while (music_get_ticks(s.m, s.p) != 2) {}
    EXPECT_EQ(music_get_ticks(s.m, s.p), 2u);
}

// The waits call music_get_ticks or music_get_position as the loops written
// out do: they end at the same virtual time, having charged the same.
TEST(MusicWaits, EndWhereTheLoopsWrittenOutEnd) {
    const auto state = [](Playing& s) {
        return std::vector<uint64_t>{s.m.now(), s.m.spent().cpu_cycles, s.m.spent().bus_ns, s.p.tick_count};
    };
    Playing looped(four_entry_song());
    Playing waited(four_entry_song());
    for (const uint32_t ticks : {1u, 2u, 7u, 30u}) {
        const uint32_t from = music_get_ticks(looped.m, looped.p);
        uint32_t t = from;
        while (t - from < ticks) t = music_get_ticks(looped.m, looped.p);
        const uint32_t start = music_get_ticks(waited.m, waited.p);
        EXPECT_EQ(music_wait_ticks(waited.m, waited.p, [&](uint32_t now) { return now - start >= ticks; }), t);
        EXPECT_EQ(state(waited), state(looped)) << ticks;
    }
    for (const uint16_t cue : {uint16_t(0x0110), uint16_t(0x0200), uint16_t(0x0301)}) {
        uint16_t position = music_get_position(looped.m, looped.p);
        while (position < cue) position = music_get_position(looped.m, looped.p);
        EXPECT_EQ(music_wait_position(waited.m, waited.p, [&](uint16_t at) { return at >= cue; }), position);
        EXPECT_EQ(state(waited), state(looped)) << cue;
    }
}

TEST(MusicMasterVolume, ReachesTheCardAsRampsOnTheNextTick) {
    ModuleBuilder b(1, 1);
    b.add_sample(std::vector<uint8_t>(64, 1), 255);
    b.put(0, 0, 0, 25, 1);
    Playing s(b);
    run_pit_clocks(s.m, 10 * TICK_125);
    EXPECT_EQ(s.p.channels[0].last_gus_volume, 0xF700);
    music_set_master_volume(s.m, s.p, 0);
    EXPECT_EQ(s.p.master_volume, 0);
    run_pit_clocks(s.m, TICK_125);
    EXPECT_EQ(s.p.channels[0].last_gus_volume, 0x0A00);
    music_set_master_volume(s.m, s.p, 255);
    run_pit_clocks(s.m, TICK_125);
    EXPECT_EQ(s.p.channels[0].last_gus_volume, 0xF700);
}

TEST(MusicNoCard, RunsSilentlyWithTheSameTiming) {
    pc::MachineSettings quiet = ::sg::test_support::quiet_machine();
    Playing s(four_entry_song(), quiet);
    EXPECT_EQ(s.p.gus_base, GUS_BASE_NOT_FOUND);
    run_pit_clocks(s.m, pc::PIT_INPUT_HZ);
    EXPECT_EQ(s.p.tick_count, 50u);
}

}  // namespace
}  // namespace sg::test
