// The step times of the show from an unpaced run with no outputs: the same
// as a run that scans out every picture, stopped as soon as enough is known,
// and the part list printed from them.
#include <gtest/gtest.h>

#include <filesystem>

#include "driver/driver.h"
#include "host/pacing/program_run.h"
#include "host/seek/show_times.h"
#include "pc/machine.h"

namespace sg::host {
namespace {

// Checks find_show_times against a full run of the demo watched by ShowTimesObserver, then the
// lookups and the printed list on a small hand-made ShowTimes. The tests that run the show are
// skipped when its binary is not built; those on fixture need no program.
constexpr uint64_t HZ = pc::PIT_INPUT_HZ;
const std::filesystem::path SHOW = std::filesystem::path(SANDGLASS_BINARY_DIR) / "sandglass";

pc::MachineSettings show_settings() {
    pc::MachineSettings s;
    s.program_path = SHOW;
    // Noon, in hundredths of a second. A fixed clock gives both runs that are compared the same
    // start.
    s.power_on_hundredths = 12 * 3600 * 100;
    return s;
}

// Being attached as the monitor is what makes the machine deliver pictures; the count proves that
// it did.
struct EveryPicture : pc::Monitor {
    uint64_t pictures = 0;
    void show(const pc::Picture&) override { ++pictures; }
};

TEST(ShowTimes, TheQuietRunGivesTheTimesOfARunThatScansOutEveryPicture) {
    if (!std::filesystem::exists(SHOW)) GTEST_SKIP() << "sandglass is not built";
    const ShowTimes quiet = find_show_times(show_settings());
    ASSERT_EQ(quiet.parts.size(), 13u);
    ASSERT_TRUE(quiet.end_pit_clocks);

    EveryPicture monitor;
    pc::HostHooks hooks;
    hooks.monitor = &monitor;
    pc::Machine machine(show_settings(), hooks);
    ShowTimesObserver seen;
    EXPECT_TRUE(run_program(machine, [&](pc::Machine& m) { run_demo(m, &seen); }).program_ended);
    EXPECT_GT(monitor.pictures, 10'000u);
    ASSERT_EQ(seen.times().parts.size(), 13u);
    for (size_t i = 0; i < 13; ++i) {
        const PartSpan &a = quiet.parts[i], &b = seen.times().parts[i];
        EXPECT_EQ(a.step, int(i + 1));
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.start_pit_clocks, b.start_pit_clocks) << a.name;
        EXPECT_EQ(a.end_pit_clocks, b.end_pit_clocks) << a.name;
        // Each step starts where the one before ended.
        if (i > 0) {
            EXPECT_EQ(a.start_pit_clocks, *quiet.parts[i - 1].end_pit_clocks);
        }
    }
    // The machine's clock stands still once run_program returns, so it still shows the moment of
    // the end.
    EXPECT_EQ(*quiet.end_pit_clocks, machine.now());
}

TEST(ShowTimes, StopsOnceThePlacesAskedForAreKnown) {
    if (!std::filesystem::exists(SHOW)) GTEST_SKIP() << "sandglass is not built";
    // With only a start asked for, the run may stop as soon as step 5 begins, so four steps are
    // complete and the fifth is open.
    const ShowTimes to_start = find_show_times(show_settings(), enough_for(Where{Where::Kind::step, 0, 5}, {}));
    ASSERT_EQ(to_start.parts.size(), 5u);
    EXPECT_FALSE(to_start.parts.back().end_pit_clocks);  // stopped inside step 5
    EXPECT_FALSE(to_start.end_pit_clocks);

    // The end of step 3 has to be known here, and step 4 may already have begun when the run
    // stops: hence three or four parts.
    const ShowTimes to_end = find_show_times(
        show_settings(), enough_for(Where{Where::Kind::time, HZ, 0}, Where{Where::Kind::step, 0, 3}));
    ASSERT_GE(to_end.parts.size(), 3u);
    EXPECT_TRUE(to_end.parts[2].end_pit_clocks);
    EXPECT_LE(to_end.parts.size(), 4u);

    const ShowTimes limited = find_show_times(show_settings(), {}, 20 * HZ);
    EXPECT_EQ(limited.parts.size(), 3u);  // step 3 starts at 13.9 s and runs past 20 s
}

// The last part has no end and neither has the show, as when a run is stopped inside step 3.
ShowTimes fixture() {
    ShowTimes t;
    t.parts = {{1, "clear", HZ * 2, HZ * 2 + HZ / 200},
               {2, "endless zoom", HZ * 2 + HZ / 200, HZ * 40},
               {3, "credits", HZ * 40, std::nullopt}};
    return t;
}

TEST(ShowTimes, PartAtAndThePlacesOfSteps) {
    const ShowTimes t = fixture();
    // One second is before the first step, so there is no part. The open last part, in contrast,
    // covers every later time, even 1000 s.
    EXPECT_EQ(t.part_at(HZ), nullptr);
    EXPECT_EQ(t.part_at(HZ * 2)->step, 1);
    EXPECT_EQ(t.part_at(HZ * 39)->step, 2);
    EXPECT_EQ(t.part_at(HZ * 1000)->step, 3);
    EXPECT_EQ(start_time(Where{Where::Kind::step, 0, 2}, t), HZ * 2 + HZ / 200);
    EXPECT_EQ(end_time(Where{Where::Kind::step, 0, 2}, t), HZ * 40);
    EXPECT_EQ(end_time(Where{Where::Kind::step, 0, 3}, t), std::nullopt);  // still running
    EXPECT_EQ(start_time(Where{Where::Kind::step, 0, 4}, t), std::nullopt);
    // A place given as a time is its own answer; the steps are not consulted.
    EXPECT_EQ(start_time(Where{Where::Kind::time, 77, 0}, t), 77u);
}

TEST(ShowTimes, ThePartListGivesStepNameStartAndLength) {
    ShowTimes t = fixture();
    // Closes the open part so that it has a length to print: 50 - 40 = 10 s. HZ / 200 is 5 ms,
    // which makes step 2 start at 2.005 and last 37.995 s.
    t.parts[2].end_pit_clocks = HZ * 50;
    t.end_pit_clocks = HZ * 50 + HZ / 100;
    EXPECT_EQ(part_list_text(t),
              "step  start s  length s  name\n"
              "   1    2.000     0.005  clear\n"
              "   2    2.005    37.995  endless zoom\n"
              "   3   40.000    10.000  credits\n"
              "end    50.010\n");
}

}  // namespace
}  // namespace sg::host
