// A run that begins later than power-on: its run-up is unseen and unheard by
// the live outputs, and what the outputs get from the start on is what the
// whole run gives at the same moments, picture for picture and sample for
// sample, for starts at times, steps, names and past the end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "driver/driver.h"
#include "host/outputs/sound_track.h"
#include "host/seek/run_up.h"
#include "host/session.h"
#include "pc/machine.h"
#include "support/file_bytes.h"

namespace sg::host {
namespace {

using ::sg::test_support::read_file_bytes;

namespace fs = std::filesystem;
constexpr uint64_t HZ = pc::PIT_INPUT_HZ;

TEST(FirstFrameAtOrAfter, CountsTheCardFramesBeforeTheStart) {
    struct Case {
        uint64_t start, first;
        size_t count;
        uint32_t rate;
        size_t want;
    };
    const Case cases[] = {
        {0, 100, 10, 44'100, 0},          // a start before the block
        {100, 100, 10, 44'100, 0},        // at its first frame
        {HZ, 0, 50'000, 44'100, 44'100},  // one second into a longer block
        {HZ + 1, 0, 50'000, 44'100, 44'101},
        {HZ, 0, 100, 44'100, 100},        // after the block: nothing of it
        {HZ / 2, 0, 30'000, 19'293, 9647},  // the card's rate for 32 voices, rounded up
    };
    for (const Case& c : cases)
        EXPECT_EQ(first_frame_at_or_after(c.start, c.count, c.rate, c.first), c.want)
            << c.start << " " << c.first << " " << c.rate;
}

struct SeenMonitor : pc::Monitor {
    std::vector<uint64_t> asked, shown;
    bool wants(uint64_t t) override {
        asked.push_back(t);
        return true;
    }
    void show(const pc::Picture& p) override { shown.push_back(p.time_pit_clocks); }
};

struct HeardSpeaker : pc::Speaker {
    std::vector<int16_t> samples;
    uint64_t first_time = UINT64_MAX;
    void play(const int16_t* f, size_t n, uint32_t, uint64_t t) override {
        if (first_time == UINT64_MAX) first_time = t;
        samples.insert(samples.end(), f, f + 2 * n);
    }
};

struct CountingPacer : pc::Pacer {
    std::vector<uint64_t> paced;
    bool pace(uint64_t t) override {
        paced.push_back(t);
        return true;
    }
};

TEST(RunUp, HoldsBackAllButTheLastRetracesSoundAndPacingBeforeTheStart) {
    SeenMonitor monitor;
    HeardSpeaker speaker;
    CountingPacer pacer;
    const uint64_t start = 10 * HZ;
    RunUp run_up(&monitor, &speaker, &pacer, start);
    const uint64_t retrace = HZ / 70;
    for (uint64_t t = start - 3 * retrace; t < start + 2 * retrace; t += retrace) {
        pc::Picture picture;
        picture.time_pit_clocks = t;
        if (run_up.wants(t)) run_up.show(picture);
    }
    // Only the retraces within the look-behind reach the monitor at all.
    ASSERT_FALSE(monitor.shown.empty());
    EXPECT_GE(monitor.shown.front() + RunUp::LOOKBEHIND_PIT_CLOCKS, start);
    EXPECT_LT(monitor.shown.front(), start);  // the picture on screen at the start
    EXPECT_EQ(monitor.asked, monitor.shown);

    // A block across the start: only its frames from the start on, at their time.
    std::vector<int16_t> block(2 * 441);
    for (size_t i = 0; i < block.size(); ++i) block[i] = int16_t(i / 2);
    run_up.play(block.data(), 441, 44'100, start - HZ / 200);  // 5 ms before
    ASSERT_EQ(speaker.samples.size(), 2u * (441 - 221));
    EXPECT_EQ(speaker.samples[0], 221);
    EXPECT_GE(speaker.first_time, start);
    EXPECT_LT(speaker.first_time, start + HZ / 44'100 + 1);

    EXPECT_TRUE(run_up.pace(start - 1));
    EXPECT_TRUE(pacer.paced.empty());
    EXPECT_TRUE(run_up.pace(start));
    EXPECT_EQ(pacer.paced, std::vector<uint64_t>{start});

    // Moved on (a seek forward): the run-up begins again.
    run_up.set_start(20 * HZ);
    EXPECT_FALSE(run_up.wants(15 * HZ));
    EXPECT_TRUE(run_up.pace(15 * HZ));
    EXPECT_EQ(pacer.paced.size(), 1u);
}

TEST(RunUp, AfterTheProgramsEndEveryRetraceIsWanted) {
    SeenMonitor monitor;
    RunUp run_up(&monitor, nullptr, nullptr, 100 * HZ);
    const Program ends = [](pc::Machine& m) {
        m.cpu_spend(1000);
        m.end_program(0);
    };
    pc::HostHooks hooks;
    pc::Machine machine(pc::MachineSettings{}, hooks);
    EXPECT_FALSE(run_up.wants(HZ));
    EXPECT_TRUE(run_program(machine, run_up.watching(ends)).program_ended);
    EXPECT_TRUE(run_up.wants(HZ));
}

// ---- against the whole show -------------------------------------------------

const fs::path SHOW = fs::path(SANDGLASS_BINARY_DIR) / "sandglass";
constexpr uint32_t NOON = 12 * 3600 * 100;
constexpr uint64_t AFTER_START = HZ * 3 / 10;  // the second picture compared
constexpr uint64_t COMPARED_TRACK_FRAMES = TRACK_RATE_HZ / 2;

// The samples of a WAV file written by the host (44-byte header).
std::string wav_samples(const fs::path& p) { return read_file_bytes(p).substr(44); }

Options show_options() {
    Options o;
    o.headless = true;
    o.clock_hundredths = NOON;
    o.machine.program_path = SHOW;
    o.machine.power_on_hundredths = NOON;
    return o;
}

std::string shot_name(uint64_t t) { return "shot-" + std::to_string(t) + ".png"; }

// The whole show once per test program, with a screenshot at the moments the
// cases start at and a little later, and its WAV.
class StartAt : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!fs::exists(SHOW)) return;
        dir_ = fs::temp_directory_path() / ("sg_start_at_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "whole");
        Options o = show_options();
        times_ = find_show_times(o.machine);
        for (uint64_t t : moments()) {
            o.screenshots.push_back({t, (dir_ / "whole" / shot_name(t)).string()});
            o.screenshots.push_back({t + AFTER_START, (dir_ / "whole" / shot_name(t + AFTER_START)).string()});
        }
        o.wav_path = (dir_ / "whole" / "show.wav").string();
        whole_status_ = run_offline(o, o.machine, [](pc::Machine& m) { run_demo(m); });
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }
    void SetUp() override {
        if (!fs::exists(SHOW)) GTEST_SKIP() << "sandglass is not built";
        ASSERT_EQ(whole_status_, 0);
        ASSERT_EQ(times_.parts.size(), 13u);
    }

    // A time inside each step, each step's start, and a time past the end.
    static std::vector<uint64_t> moments() {
        std::vector<uint64_t> m;
        for (const PartSpan& p : times_.parts) {
            m.push_back(p.start_pit_clocks);
            m.push_back(p.start_pit_clocks + (*p.end_pit_clocks - p.start_pit_clocks) * 2 / 5);
        }
        m.push_back(PAST_THE_END);
        return m;
    }

    // Starts the show at `where` and compares its first pictures and sound
    // with the whole run's at the same moments.
    void expect_same_as_whole(const std::string& where, uint64_t expected_start) {
        const WhereParse p = parse_where(where, run_sequence_names());
        ASSERT_TRUE(p.ok()) << where << ": " << p.error;
        expect_same_as_whole(p.where, expected_start, where);
    }
    void expect_same_as_whole(const Where& where, uint64_t expected_start, const std::string& label) {
        SCOPED_TRACE(label);
        Options o = show_options();
        o.start_at = where;
        ASSERT_EQ(resolve_places(o, times_), "");
        ASSERT_EQ(o.start_pit_clocks, expected_start);
        const fs::path run = dir_ / ("run-" + std::to_string(expected_start));
        fs::create_directories(run);
        const uint64_t t = expected_start;
        o.screenshots = {{t, (run / shot_name(t)).string()}, {t + AFTER_START, (run / shot_name(t + AFTER_START)).string()}};
        o.wav_path = (run / "part.wav").string();
        ASSERT_EQ(run_offline(o, o.machine, [](pc::Machine& m) { run_demo(m); }), 0);

        for (uint64_t at : {t, t + AFTER_START}) {
            const std::string mine = read_file_bytes(run / shot_name(at)), whole = read_file_bytes(dir_ / "whole" / shot_name(at));
            ASSERT_FALSE(whole.empty());
            EXPECT_TRUE(mine == whole) << "the picture at " << double(at) / HZ << " s differs";
        }
        const std::string part = wav_samples(run / "part.wav"), all = wav_samples(dir_ / "whole" / "show.wav");
        const size_t offset = size_t((t * TRACK_RATE_HZ + HZ - 1) / HZ) * 4;
        if (offset >= all.size()) {
            EXPECT_TRUE(part.empty()) << "sound after the end";
            return;
        }
        EXPECT_EQ(part.size(), all.size() - offset);  // the tail, to the end
        const size_t n = std::min<size_t>(COMPARED_TRACK_FRAMES * 4, part.size());
        EXPECT_TRUE(part.compare(0, n, all, offset, n) == 0) << "the sound from the start differs";
    }

    static constexpr uint64_t PAST_THE_END = 300 * HZ;
    static inline fs::path dir_;
    static inline ShowTimes times_;
    static inline int whole_status_ = -1;
};

TEST_F(StartAt, ATimeInsideEachStep) {
    for (const PartSpan& p : times_.parts) {
        const uint64_t t = p.start_pit_clocks + (*p.end_pit_clocks - p.start_pit_clocks) * 2 / 5;
        expect_same_as_whole(Where{Where::Kind::time, t, 0}, t, "inside " + p.name);
    }
}

TEST_F(StartAt, StepsNamesAndPrefixes) {
    expect_same_as_whole("1", times_.find_step(1)->start_pit_clocks);
    expect_same_as_whole("7", times_.find_step(7)->start_pit_clocks);
    expect_same_as_whole("endless zoom", times_.find_step(11)->start_pit_clocks);
    expect_same_as_whole("cred", times_.find_step(13)->start_pit_clocks);
}

TEST_F(StartAt, ATimePastTheEndFindsTheFinalScreenAndNoSound) {
    expect_same_as_whole("300.0", PAST_THE_END);
}

TEST_F(StartAt, AnAmbiguousPrefixOrAStepNeverReachedIsACommandLineError) {
    EXPECT_FALSE(parse_where("s", run_sequence_names()).ok());
    Options o = show_options();
    o.start_at = Where{Where::Kind::step, 0, 5};
    o.machine.xms_present = false;  // the show refuses the machine before any step
    const ShowTimes refused = find_show_times(o.machine);
    EXPECT_TRUE(refused.parts.empty());
    EXPECT_NE(resolve_places(o, refused).find("--start-at: the show never reaches step 5"), std::string::npos);
    o = show_options();
    o.start_at = Where{Where::Kind::step, 0, 12};
    o.until_at = Where{Where::Kind::step, 0, 11};
    EXPECT_EQ(resolve_places(o, times_), "--until must come after --start-at");
    o.until_at = Where{Where::Kind::step, 0, 12};
    EXPECT_EQ(resolve_places(o, times_), "");
    EXPECT_EQ(o.until_pit_clocks, times_.find_step(12)->end_pit_clocks);
}

}  // namespace
}  // namespace sg::host
