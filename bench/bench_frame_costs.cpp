// The virtual cost of one frame of each drawing part on the default machine,
// broken down by kind: CPU work (scaled by --cpu-speed) and bus work by access
// (video writes and reads, RAM stores and moves, port accesses and the rest).
// The figures come from the cost table, not from the host, so a change of
// costs shows in this table as it would on the screen. Each part's frames
// are measured from one frame's start to the next, waits and holds left out.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>

#include "driver/driver.h"
#include "pc/machine.h"
#include "show/demo.h"
#include "show/timeline.h"

namespace {

namespace fs = std::filesystem;
using sg::pc::BusWork;

const fs::path SHOW = fs::path(SANDGLASS_BINARY_DIR) / "sandglass";

struct Totals {
    uint64_t frames = 0;
    uint64_t clocks = 0;  // PIT clocks from frame to frame
    uint64_t cpu_cycles = 0;
    uint64_t bus_ns = 0;
    uint64_t by_work[4] = {0, 0, 0, 0};
};

// Differences of what the machine has charged, from each frame to the next
// within a step.
struct FrameCosts : sg::TimelineObserver, sg::PartLog {
    std::map<std::string, Totals> parts;
    std::string step;
    bool have_last = false;
    uint64_t last_time = 0;
    sg::pc::Machine::Spent last{};

    void step_started(int, std::string_view name, uint64_t, uint16_t) override {
        step = std::string(name);
        have_last = false;
    }
    void step_ended(int, uint64_t, uint16_t, uint32_t) override { have_last = false; }
    void cue_waited(uint16_t, uint64_t, uint64_t, uint16_t, bool) override { have_last = false; }
    void held(uint32_t, uint64_t, uint64_t) override { have_last = false; }
    void event(const sg::Demo&, std::string_view, int32_t) override {}
    void frame(const sg::Demo& demo, std::initializer_list<sg::PartValue>) override {
        const sg::pc::Machine::Spent& now = demo.m.spent();
        if (have_last) {
            Totals& t = parts[step];
            ++t.frames;
            t.clocks += demo.m.now() - last_time;
            t.cpu_cycles += now.cpu_cycles - last.cpu_cycles;
            t.bus_ns += now.bus_ns - last.bus_ns;
            for (int k = 0; k < 4; ++k) t.by_work[k] += now.bus_ns_by_work[k] - last.bus_ns_by_work[k];
        }
        last = now;
        last_time = demo.m.now();
        have_last = true;
    }
};

void BM_PartFrameCosts(benchmark::State& state) {
    if (!fs::exists(SHOW)) {
        state.SkipWithError("the built show is missing");
        return;
    }
    FrameCosts costs;
    for (auto _ : state) {
        costs = FrameCosts{};
        sg::pc::MachineSettings settings;
        settings.program_path = SHOW;
        settings.power_on_hundredths = 12 * 360000;
        sg::pc::Machine m(settings);
        try {
            sg::run_demo(m, &costs, &costs);
        } catch (const sg::pc::ProgramEnded&) {
        }
    }
    const double cpu_hz = double(sg::pc::CostTable{}.cpu_hz);
    for (const auto& [name, t] : costs.parts) {
        if (t.frames == 0) continue;
        std::string key = name;
        for (char& ch : key)
            if (ch == ' ') ch = '_';
        const double n = double(t.frames);
        auto us = [&](double ns) { return ns / n / 1000.0; };
        state.counters[key + ":frame_us"] = double(t.clocks) / double(sg::pc::PIT_INPUT_HZ) * 1e6 / n;
        state.counters[key + ":cpu_us"] = double(t.cpu_cycles) / cpu_hz * 1e6 / n;
        state.counters[key + ":video_write_us"] = us(double(t.by_work[int(BusWork::video_write)]));
        state.counters[key + ":video_read_us"] = us(double(t.by_work[int(BusWork::video_read)]));
        state.counters[key + ":ram_store_us"] = us(double(t.by_work[int(BusWork::ram_store)]));
        state.counters[key + ":ram_move_us"] = us(double(t.by_work[int(BusWork::ram_move)]));
        uint64_t accesses = 0;
        for (uint64_t w : t.by_work) accesses += w;
        state.counters[key + ":ports_other_us"] = us(double(t.bus_ns - accesses));
    }
}
BENCHMARK(BM_PartFrameCosts)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
