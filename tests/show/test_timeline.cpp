// The waits and holds every part uses, on a machine playing a song of speed
// 1 (a row a tick): how long each waits, what it leaves the tick counter at,
// and what it reports to the timeline's observer and to the part log.
#include "show/timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music/module_builder.h"
#include "music/music.h"
#include "program/memory_map.h"
#include "show/demo.h"
#include "support/quiet_machine.h"

namespace sg {
namespace {

struct Wait {
    uint16_t cue;
    uint64_t start, end;
    uint16_t position_at_start;
    bool late;
};
struct Hold {
    uint32_t ticks;
    uint64_t start, end;
};

// What the show reported, in order.
struct Reports : TimelineObserver, PartLog {
    std::vector<Wait> waits;
    std::vector<Hold> holds;
    std::vector<std::pair<std::string, int32_t>> events;
    void step_started(int, std::string_view, uint64_t, uint16_t) override {}
    void step_ended(int, uint64_t, uint16_t, uint32_t) override {}
    void cue_waited(uint16_t cue, uint64_t start, uint64_t end, uint16_t at, bool late) override {
        waits.push_back({cue, start, end, at, late});
    }
    void held(uint32_t ticks, uint64_t start, uint64_t end) override { holds.push_back({ticks, start, end}); }
    void frame(const Demo&, std::initializer_list<PartValue>) override {}
    void event(const Demo&, std::string_view key, int32_t value) override { events.emplace_back(key, value); }
};

class Waits : public ::testing::Test {
protected:
    Waits() : demo(m, &reports, &reports) {
        test::ModuleBuilder b(1, 2);
        b.orders = {0, 1, 0, 1};
        b.effect(0, 0, 0, 0x0F, 1);
        b.effect(1, 0, 0, 0x0F, 1);
        test::place_module(m, b.bytes());
        music_command(m, demo.music, MUSIC_LOAD_MODULE, MODULE_AREA_SEGMENT);
        music_start(m, demo.music);
    }
    uint16_t position() { return music_get_position(m, demo.music); }
    uint32_t ticks() { return music_get_ticks(m, demo.music); }

    pc::Machine m{test_support::quiet_machine()};
    Reports reports;
    Demo demo;
};

TEST_F(Waits, APositionAheadIsWaitedForAndReported) {
    const uint16_t at_start = position();
    ASSERT_LT(at_start, 0x0110);
    const uint64_t start = m.now();
    wait_for_position(demo, 0x0110);
    EXPECT_EQ(position(), 0x0110) << "the wait ends on the cue's row";
    ASSERT_EQ(reports.waits.size(), 1u);
    const Wait& w = reports.waits[0];
    EXPECT_EQ(w.cue, 0x0110);
    EXPECT_EQ(w.position_at_start, at_start);
    EXPECT_FALSE(w.late);
    EXPECT_EQ(w.start, start);
    EXPECT_GT(w.end, w.start);
    EXPECT_EQ(reports.events, (std::vector<std::pair<std::string, int32_t>>{{"cue", 0x0110}}));
}

TEST_F(Waits, APositionAlreadyPassedReturnsAtOnceAndIsReportedLate) {
    wait_for_position(demo, 0x0120);
    reports.waits.clear();
    const uint16_t at = position();
    const uint64_t start = m.now();
    wait_for_position(demo, 0x0105);
    ASSERT_EQ(reports.waits.size(), 1u);
    EXPECT_TRUE(reports.waits[0].late);
    EXPECT_EQ(reports.waits[0].position_at_start, at);
    // Only the position's read is spent: far less than a tick.
    EXPECT_LT(reports.waits[0].end - start, 20u * 1193u / 10u);
}

TEST_F(Waits, HoldForTicksCountsFromZero) {
    music_set_ticks(m, demo.music, 500);  // what came before does not count
    hold_for_ticks(demo, 7);
    EXPECT_GE(ticks(), 7u);
    EXPECT_LE(ticks(), 8u);
    ASSERT_EQ(reports.holds.size(), 1u);
    EXPECT_EQ(reports.holds[0].ticks, 7u);
    EXPECT_GT(reports.holds[0].end, reports.holds[0].start);
}

TEST_F(Waits, HoldUntilTickKeepsTheCounterAndReportsTheTicksWaited) {
    const struct {
        uint32_t set, until, reported;  // counter set before, tick held until, ticks reported
    } cases[] = {{0, 12, 12}, {5, 12, 7}, {12, 12, 0}, {20, 12, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        reports.holds.clear();
        music_set_ticks(m, demo.music, c.set);
        hold_until_tick(demo, c.until);
        ASSERT_EQ(reports.holds.size(), 1u);
        // The counter read at the start may already have moved on by one.
        EXPECT_LE(reports.holds[0].ticks, c.reported);
        EXPECT_GE(reports.holds[0].ticks + 1, c.reported);
        EXPECT_GE(ticks(), std::max(c.set, c.until));
        if (c.reported == 0) {
            EXPECT_LT(reports.holds[0].end - reports.holds[0].start, 20u * 1193u / 10u);
        }
    }
}

}  // namespace
}  // namespace sg
