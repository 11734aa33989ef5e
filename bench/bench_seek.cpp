// Starting anywhere and seeking: the unpaced, unseen run-up from power-on to
// each step's start (what --start-at and a seek back cost, the target being
// the last step in under a second on one core), and a seek 10 s forward in
// the middle of the endless zoom (what Right costs in the window). Each
// iteration ends at the first picture on screen at the target.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "driver/driver.h"
#include "host/pacing/program_run.h"
#include "host/seek/run_up.h"
#include "host/seek/show_times.h"
#include "host/session.h"
#include "pc/machine.h"

namespace {

namespace fs = std::filesystem;
using namespace sg::host;
const fs::path SHOW = fs::path(SANDGLASS_BINARY_DIR) / "sandglass";
constexpr uint64_t HZ = sg::pc::PIT_INPUT_HZ;

sg::pc::MachineSettings show_settings() {
    sg::pc::MachineSettings s;
    s.program_path = SHOW;
    s.power_on_hundredths = 12 * 3600 * 100;
    return s;
}

const ShowTimes& show_times() {
    static const ShowTimes times = find_show_times(show_settings());
    return times;
}

// Takes the pictures the run-up lets through and switches the machine off
// once it is past the target with the picture of the target in hand.
struct Arrival : sg::pc::Monitor, sg::pc::Pacer {
    uint64_t target = 0;
    uint64_t last_picture = 0;
    bool held = false;  // while true, the run goes on past the target
    void show(const sg::pc::Picture& p) override { last_picture = p.time_pit_clocks; }
    bool pace(uint64_t now) override {
        return held || now < target || last_picture + RunUp::LOOKBEHIND_PIT_CLOCKS < target;
    }
};

// The show on a machine whose only monitor is `arrival`, behind `run_up`,
// with `first` (may be null) at the front of the pacers; until `arrival`
// switches it off.
void run_show(RunUp& run_up, Arrival& arrival, sg::pc::Pacer* first) {
    PacerChain pacers;
    if (first) pacers.add(first);
    pacers.add(&run_up);
    pacers.add(&arrival);
    sg::pc::HostHooks hooks;
    hooks.monitor = &run_up;
    hooks.pacer = &pacers;
    sg::pc::Machine machine(show_settings(), hooks);
    run_program(machine, run_up.watching([](sg::pc::Machine& m) { sg::run_demo(m); }));
    benchmark::DoNotOptimize(arrival.last_picture);
}

void BM_RunUpToStep(benchmark::State& state) {
    if (!fs::exists(SHOW)) {
        state.SkipWithError("sandglass is not built");
        return;
    }
    const PartSpan* step = show_times().find_step(int(state.range(0)));
    if (!step) {
        state.SkipWithError("no such step");
        return;
    }
    for (auto _ : state) {
        Arrival arrival;
        arrival.target = step->start_pit_clocks;
        RunUp run_up(&arrival, nullptr, nullptr, arrival.target);
        run_show(run_up, arrival, nullptr);
    }
    state.counters["virtual_s"] = double(step->start_pit_clocks) / double(HZ);
    state.SetLabel(step->name);
}
BENCHMARK(BM_RunUpToStep)->DenseRange(1, 13)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SeekForwardTenSeconds(benchmark::State& state) {
    if (!fs::exists(SHOW)) {
        state.SkipWithError("sandglass is not built");
        return;
    }
    const PartSpan* zoom = show_times().find_step(11);
    const uint64_t from = zoom->start_pit_clocks + 15 * HZ;
    for (auto _ : state) {
        state.PauseTiming();
        // The machine stands at `from` with its pictures shown, as in the
        // window; the seek is what is timed.
        struct Seeker : sg::pc::Pacer {
            RunUp* run_up = nullptr;
            Arrival* arrival = nullptr;
            uint64_t from = 0;
            bool seeked = false;
            benchmark::State* state = nullptr;
            bool pace(uint64_t now) override {
                if (!seeked && now >= from) {
                    seeked = true;
                    state->ResumeTiming();
                    arrival->target = now + 10 * HZ;
                    arrival->held = false;
                    run_up->set_start(arrival->target);
                }
                return true;
            }
        } seeker;
        Arrival arrival;
        arrival.held = true;
        RunUp run_up(&arrival, nullptr, nullptr, from);
        seeker.run_up = &run_up;
        seeker.arrival = &arrival;
        seeker.from = from;
        seeker.state = &state;
        run_show(run_up, arrival, &seeker);
    }
}
BENCHMARK(BM_SeekForwardTenSeconds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
