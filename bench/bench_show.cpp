// The whole show offline, as `sandglass --headless` runs it (no picture and
// no sound asked for), from power-on to a fixed virtual time with a fixed
// clock. Reports the multiple of real time (virtual seconds per host second)
// and, for every step of the run sequence that draws, the host time per
// frame it drew, so that a slower part shows in the table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "driver/driver.h"
#include "show/timeline.h"
#include "pc/host_hooks.h"
#include "pc/machine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path SHOW = fs::path(SANDGLASS_BINARY_DIR) / "sandglass";

// Beyond the end of the whole show, which then ends by itself: every step's
// cost is counted, and the multiple of real time is the whole show's.
constexpr double RUN_SECONDS = 900.0;

// Switches the machine off at the fixed virtual time.
struct StopAt : sg::pc::Pacer {
    uint64_t until;
    explicit StopAt(double seconds) : until(uint64_t(seconds * double(sg::pc::PIT_INPUT_HZ))) {}
    bool pace(uint64_t now) override { return now < until; }
};

// Host time and frames drawn per step, summed over the iterations.
struct StepCosts : sg::TimelineObserver {
    struct Cost {
        double host_seconds = 0;
        uint64_t frames = 0;
    };
    std::map<std::string, Cost> steps;
    std::string running;
    Clock::time_point started;

    void step_started(int, std::string_view name, uint64_t, uint16_t) override {
        running = std::string(name);
        started = Clock::now();
    }
    void step_ended(int, uint64_t, uint16_t, uint32_t frames) override {
        Cost& c = steps[running];
        c.host_seconds += std::chrono::duration<double>(Clock::now() - started).count();
        c.frames += frames;
        running.clear();
    }
    void cue_waited(uint16_t, uint64_t, uint64_t, uint16_t, bool) override {}
    void held(uint32_t, uint64_t, uint64_t) override {}
};

void BM_ShowOffline(benchmark::State& state) {
    if (!fs::exists(SHOW)) {
        state.SkipWithError("the built show is missing");
        return;
    }
    StopAt stop(RUN_SECONDS);
    sg::pc::HostHooks hooks;
    hooks.pacer = &stop;
    sg::pc::MachineSettings settings;
    settings.program_path = SHOW;
    settings.power_on_hundredths = 12 * 360000;  // noon: the same run every time
    StepCosts costs;
    double virtual_seconds = 0;
    for (auto _ : state) {
        sg::pc::Machine m(settings, hooks);
        try {
            sg::run_demo(m, &costs);
        } catch (const sg::pc::PoweredOff&) {
        } catch (const sg::pc::ProgramEnded&) {
        }
        virtual_seconds += double(m.now()) / double(sg::pc::PIT_INPUT_HZ);
    }
    state.counters["x_real_time"] = benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
    for (const auto& [name, c] : costs.steps) {
        if (c.frames == 0) continue;
        std::string key = name;
        for (char& ch : key)
            if (ch == ' ') ch = '_';
        state.counters[key + "_us_per_frame"] = 1e6 * c.host_seconds / double(c.frames);
    }
}
BENCHMARK(BM_ShowOffline)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
