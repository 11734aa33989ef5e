// The whole show, offline at full speed, checked as a viewer would notice it:
// the start-up messages in order, every step of the run sequence in order,
// sound from the card while the music plays, pictures where a part draws, the
// closing text on the text screen at the end, and exit status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "driver/closing_text.h"
#include "driver/driver.h"
#include "parts/run_sequence.h"
#include "show/timeline.h"
#include "pc/dos.h"
#include "pc/host_hooks.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace sg {
namespace {

const std::filesystem::path SHOW = std::filesystem::path(SANDGLASS_BINARY_DIR) / "sandglass";

// Per picture: when it was shown and how much of it is not black.
struct PictureLog : pc::Monitor {
    struct Entry {
        double seconds;
        double lit_share;
    };
    std::vector<Entry> entries;
    void show(const pc::Picture& p) override {
        std::size_t lit = 0;
        for (uint32_t px : p.pixels)
            if ((px & 0xFFFFFF) != 0) ++lit;
        entries.push_back({double(p.time_pit_clocks) / double(pc::PIT_INPUT_HZ),
                           p.pixels.empty() ? 0.0 : double(lit) / double(p.pixels.size())});
    }
};

// Sound energy per virtual second.
struct SoundLog : pc::Speaker {
    std::vector<double> energy;  // sum of squares per second
    std::vector<uint64_t> frames;
    void play(const int16_t* data, std::size_t count, uint32_t rate_hz, uint64_t first) override {
        for (std::size_t i = 0; i < count; ++i) {
            const double t = double(first) / double(pc::PIT_INPUT_HZ) + double(i) / double(rate_hz);
            const auto second = std::size_t(t);
            if (second >= energy.size()) {
                energy.resize(second + 1, 0.0);
                frames.resize(second + 1, 0);
            }
            const double l = data[2 * i], r = data[2 * i + 1];
            energy[second] += l * l + r * r;
            ++frames[second];
        }
    }
    double rms(double from, double to) const {
        double e = 0;
        uint64_t n = 0;
        for (std::size_t s = std::size_t(from); s < std::size_t(to) && s < energy.size(); ++s) {
            e += energy[s];
            n += 2 * frames[s];
        }
        return n ? std::sqrt(e / double(n)) : 0.0;
    }
};

struct StepLog : TimelineObserver {
    struct Step {
        int number;
        std::string name;
        double start = 0, end = -1;
        uint32_t frames = 0;
        double idle = 0;  // seconds at cues and holding pictures
        std::vector<std::pair<double, double>> idle_spans;  // their starts and ends
        bool idle_at(double t) const {
            return std::any_of(idle_spans.begin(), idle_spans.end(),
                               [t](const auto& span) { return t >= span.first && t <= span.second; });
        }
        double drawing_rate() const { return frames / (end - start - idle); }
    };
    std::vector<Step> steps;
    std::vector<bool> late_cues;
    void step_started(int step, std::string_view name, uint64_t t, uint16_t) override {
        Step s;
        s.number = step;
        s.name = std::string(name);
        s.start = double(t) / double(pc::PIT_INPUT_HZ);
        steps.push_back(std::move(s));
    }
    void step_ended(int step, uint64_t t, uint16_t, uint32_t frames) override {
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back().number, step);
        steps.back().end = double(t) / double(pc::PIT_INPUT_HZ);
        steps.back().frames = frames;
    }
    void cue_waited(uint16_t, uint64_t start, uint64_t end, uint16_t, bool late) override {
        late_cues.push_back(late);
        add_idle(start, end);
    }
    void held(uint32_t, uint64_t start, uint64_t end) override { add_idle(start, end); }
    void add_idle(uint64_t start, uint64_t end) {
        const double hz = double(pc::PIT_INPUT_HZ);
        steps.back().idle += double(end - start) / hz;
        steps.back().idle_spans.emplace_back(double(start) / hz, double(end) / hz);
    }
};

// Runs the show to its end; gives the program's exit status.
int run_to_end(pc::Machine& m, TimelineObserver& observer) {
    try {
        run_demo(m, &observer);
    } catch (const pc::ProgramEnded& end) {
        return end.code;
    }
    return -1;
}

TEST(ShowEndToEnd, TheWholeShowAsAViewerSeesAndHearsIt) {
    ASSERT_TRUE(std::filesystem::exists(SHOW));
    PictureLog pictures;
    SoundLog sound;
    pc::HostHooks hooks;
    hooks.monitor = &pictures;
    hooks.speaker = &sound;
    pc::MachineSettings settings;
    settings.program_path = SHOW;
    settings.power_on_hundredths = 20 * 360000;
    pc::Machine m(settings, hooks);
    StepLog log;
    EXPECT_EQ(run_to_end(m, log), 0);

    const std::string startup =
        "VESA Function supported!\r\nFilling XMS!\r\nLoading Module -> Memory!\r\nLoading Samples -> GUSmem!\r\n";
    const std::string& printed = m.dos().printed();
    EXPECT_EQ(printed.substr(0, startup.size()), startup);

    // Every step, in order, each ending before the next starts.
    const std::vector<std::string> expected_steps = {"clear_work_buffers", "rippling logo", "interlaced objects",
                                                     "textured trail and lens", "swirling portrait",
                                                     "title cards", "reflecting object", "picture interlude",
                                                     "flight along the rock band", "sliding picture",
                                                     "endless zoom", "blended object",
                                                     "credits scroll"};
    ASSERT_EQ(log.steps.size(), expected_steps.size());
    for (std::size_t i = 0; i < log.steps.size(); ++i) {
        EXPECT_EQ(log.steps[i].number, int(i + 1));
        EXPECT_EQ(log.steps[i].name, expected_steps[i]);
        EXPECT_GE(log.steps[i].end, log.steps[i].start);
        if (i > 0) {
            EXPECT_GE(log.steps[i].start, log.steps[i - 1].end);
        }
    }
    for (bool late : log.late_cues) EXPECT_FALSE(late) << "a part started after its cue";

    // Each drawing part at its rate on the default machine, over the time it
    // spends drawing: the logo paced at half the tick rate of the first song
    // (53.63 a second), the objects as fast as they draw; the trail at most
    // one frame per 5 ticks, then the lens scene as fast as it draws. The
    // sliding picture counts its slides' passes (a palette and a start
    // address each) and its 64 object frames; the endless zoom and the
    // blended object draw as fast as they can; the credits one frame a retrace
    // of mode 12h (59.94 a second).
    const struct {
        const char* name;
        double lowest, highest;
    } rates[] = {{"rippling logo", 26.5, 27.0},
                 {"interlaced objects", 35.0, 60.0},
                 {"textured trail and lens", 25.0, 45.0},
                 {"swirling portrait", 45.0, 60.0},
                 {"title cards", 150.0, 300.0},
                 {"reflecting object", 45.0, 70.0},
                 {"flight along the rock band", 80.0, 130.0},
                 {"sliding picture", 1000.0, 3000.0},
                 {"endless zoom", 80.0, 130.0},
                 {"blended object", 55.0, 85.0},
                 {"credits scroll", 57.0, 60.0}};
    for (const auto& r : rates)
        for (const StepLog::Step& step : log.steps)
            if (step.name == r.name) {
                EXPECT_GE(step.drawing_rate(), r.lowest) << r.name;
                EXPECT_LE(step.drawing_rate(), r.highest) << r.name;
            }

    // Pictures where the parts draw: in the middle stretch of each drawing
    // step, most pictures show something (a part may wait for its cue under
    // a black palette: its waits are left out). A step that spends its middle
    // waiting for a cue with its picture standing (the sliding picture) is
    // judged by everything it draws.
    for (const StepLog::Step& step : log.steps) {
        if (step.frames == 0) continue;
        auto count = [&](double from, double to) {
            std::pair<int, int> shown_lit{0, 0};
            for (const auto& e : pictures.entries) {
                if (e.seconds < from || e.seconds > to || step.idle_at(e.seconds)) continue;
                ++shown_lit.first;
                if (e.lit_share > 0.01) ++shown_lit.second;
            }
            return shown_lit;
        };
        auto [shown, lit] = count(step.start + 0.25 * (step.end - step.start), step.start + 0.75 * (step.end - step.start));
        if (shown <= 20 && step.idle > 0.5 * (step.end - step.start)) std::tie(shown, lit) = count(step.start, step.end);
        SCOPED_TRACE(step.name);
        ASSERT_GT(shown, 20);
        EXPECT_GT(lit, shown * 3 / 4);
    }

    // Sound from the card all through the parts.
    ASSERT_GE(log.steps.size(), 2u);
    for (const StepLog::Step& step : log.steps) {
        if (step.frames == 0) continue;
        SCOPED_TRACE(step.name);
        EXPECT_GT(sound.rms(step.start + 1, step.end - 1), 300.0);
    }

    // At the end, after the credits: the closing text on the text screen.
    EXPECT_EQ(log.steps.back().name, "credits scroll");
    EXPECT_EQ(m.vga().bios_mode(), 0x03);
    EXPECT_NE(m.vga().text_row(1).find("SANDGLASS"), std::string::npos);
    EXPECT_EQ(printed.substr(printed.size() - (closing_text().size() - 1)), closing_text().substr(0, closing_text().size() - 1));
}

// A hash of every picture and every sample up to a virtual time.
struct RunHash : pc::Monitor, pc::Speaker, pc::Pacer {
    uint64_t hash = 1469598103934665603ull;
    uint64_t until;
    explicit RunHash(double seconds) : until(uint64_t(seconds * double(pc::PIT_INPUT_HZ))) {}
    void mix(uint64_t v) { hash = (hash ^ v) * 1099511628211ull; }
    void show(const pc::Picture& p) override {
        mix(p.time_pit_clocks);
        for (uint32_t px : p.pixels) mix(px);
    }
    void play(const int16_t* data, std::size_t count, uint32_t rate, uint64_t first) override {
        mix(first);
        mix(rate);
        for (std::size_t i = 0; i < 2 * count; ++i) mix(uint16_t(data[i]));
    }
    bool pace(uint64_t now) override { return now < until; }
};

uint64_t hash_of_run(uint32_t power_on_hundredths) {
    RunHash probe(16.0);  // into the interlaced objects
    pc::HostHooks hooks;
    hooks.monitor = &probe;
    hooks.speaker = &probe;
    hooks.pacer = &probe;
    pc::MachineSettings settings;
    settings.program_path = SHOW;
    settings.power_on_hundredths = power_on_hundredths;
    pc::Machine m(settings, hooks);
    EXPECT_THROW(run_demo(m), pc::PoweredOff);
    return probe.hash;
}

TEST(ShowEndToEnd, AFixedClockGivesTheSamePicturesAndSoundEveryRun) {
    const uint32_t noon = 12 * 360000;
    EXPECT_EQ(hash_of_run(noon), hash_of_run(noon));
}

// Every event the timeline reports, exactly: step starts and ends, cue waits.
struct TimingLog : TimelineObserver {
    struct Event {
        char kind;  // 's'tart, 'e'nd, 'c'ue
        int number;
        uint64_t time, time_end;
        uint16_t position;
        uint32_t frames;
        bool late;
        bool operator==(const Event&) const = default;
        friend std::ostream& operator<<(std::ostream& o, const Event& e) {
            return o << e.kind << e.number << " at " << e.time << ".." << e.time_end << " pos " << std::hex
                     << e.position << std::dec << ", " << e.frames << " frames" << (e.late ? ", late" : "");
        }
    };
    std::vector<Event> events;
    void step_started(int step, std::string_view, uint64_t t, uint16_t position) override {
        events.push_back({'s', step, t, t, position, 0, false});
    }
    void step_ended(int step, uint64_t t, uint16_t position, uint32_t frames) override {
        events.push_back({'e', step, t, t, position, frames, false});
    }
    void cue_waited(uint16_t cue, uint64_t start, uint64_t end, uint16_t position, bool late) override {
        events.push_back({'c', cue, start, end, position, 0, late});
    }
    void held(uint32_t ticks, uint64_t start, uint64_t end) override {
        events.push_back({'h', int(ticks), start, end, 0, 0, false});
    }
};

std::vector<TimingLog::Event> timing_of_run(bool card, uint16_t base = 0x240) {
    pc::MachineSettings settings;
    settings.program_path = SHOW;
    settings.power_on_hundredths = 12 * 360000;
    settings.gus_present = card;
    settings.gus_base = base;
    pc::Machine m(settings);
    TimingLog log;
    EXPECT_EQ(run_to_end(m, log), 0);
    return log.events;
}

// The show drives the card's ports whether or not a card answers; without
// one, it must still take the time it takes with one. With the card at 260h
// both runs probe the same bases and the timelines agree to the PIT clock;
// at the usual 240h the search without a card probes two more bases, about
// 0.1 ms, and nothing else may differ.
TEST(ShowEndToEnd, WithoutTheCardTheTimelineIsTheTimelineWithIt) {
    const auto without = timing_of_run(false);
    ASSERT_FALSE(without.empty());
    EXPECT_EQ(timing_of_run(true, 0x260), without);

    const auto with = timing_of_run(true);
    ASSERT_EQ(with.size(), without.size());
    constexpr uint64_t half_ms = pc::PIT_INPUT_HZ / 2000;
    // The title cards wait for a retrace before each wipe pass and end a
    // wipe on a tick read: 0.1 ms out of step with the retraces, a wipe may
    // take one pass more or fewer, one retrace period (1/70 s) apart. The
    // credits wait for a retrace at every step, and now and then the timer's
    // handler runs through a whole retrace pulse so that the wait catches
    // the next one: 0.1 ms out of step, which pulses that is may change, and
    // the roll may end a few periods of mode 12h (800 x 525 clocks of
    // 25.175 MHz) apart.
    int credits_step = 0;
    for (const RunStep& r : run_sequence())
        if (r.name == "credits scroll") credits_step = r.step;
    const struct {
        int step;
        uint64_t retrace_pit_clocks;
        uint64_t most_periods;
    } paced_steps[] = {{6, pc::PIT_INPUT_HZ / 70, 1},
                       {credits_step, pc::PIT_INPUT_HZ * 800 * 525 / 25'175'000, 4}};
    int step = 0;
    for (std::size_t i = 0; i < with.size(); ++i) {
        SCOPED_TRACE(i);
        if (with[i].kind == 's') step = with[i].number;
        uint64_t retrace_pit_clocks = 0, most_periods = 0;
        for (const auto& p : paced_steps)
            if (p.step == step) {
                retrace_pit_clocks = p.retrace_pit_clocks;
                most_periods = p.most_periods;
            }
        const bool paced = retrace_pit_clocks != 0;
        auto apart = [&](uint64_t a, uint64_t b) {
            const uint64_t d = std::max(a, b) - std::min(a, b);
            if (d < half_ms) return true;
            if (!paced) return false;
            const uint64_t periods = (d + retrace_pit_clocks / 2) / retrace_pit_clocks;
            const uint64_t off = std::max(d, periods * retrace_pit_clocks) - std::min(d, periods * retrace_pit_clocks);
            return periods <= most_periods && off < half_ms;
        };
        TimingLog::Event shifted = without[i];
        EXPECT_TRUE(apart(shifted.time, with[i].time)) << shifted << " / " << with[i];
        EXPECT_TRUE(apart(shifted.time_end, with[i].time_end)) << shifted << " / " << with[i];
        shifted.time = with[i].time;
        shifted.time_end = with[i].time_end;
        if (paced && with[i].kind == 'e') {
            EXPECT_LE(std::max(shifted.frames, with[i].frames) - std::min(shifted.frames, with[i].frames), 3u);
            shifted.frames = with[i].frames;
        }
        // A wait that starts a retrace later, or a step that ends as the
        // timer falls due, may find the song a row on.
        if (paced && with[i].kind != 's' && shifted.position >> 8 == with[i].position >> 8) {
            EXPECT_LE(std::max(shifted.position, with[i].position) - std::min(shifted.position, with[i].position), 1);
            shifted.position = with[i].position;
        }
        EXPECT_EQ(shifted, with[i]);
    }
}

}  // namespace
}  // namespace sg
