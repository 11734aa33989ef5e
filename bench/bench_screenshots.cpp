// The whole show offline with ten screenshots against the same run without
// any, pair by pair in one process: how much the screenshots add. The
// pictures are taken as --screenshot takes them (only the retraces they
// need are scanned out, the files written on a thread of their own), the
// last one after the program's end. Counters: the ratio of the wall time and
// of the process's processor time (the writer's thread included), with the
// show's text left out of both runs.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "host/outputs/screenshots.h"
#include "host/pacing/program_run.h"
#include "pc/machine.h"

namespace {

namespace fs = std::filesystem;

const fs::path SHOW = fs::path(SANDGLASS_BINARY_DIR) / "sandglass";
constexpr double SHOT_SECONDS[] = {5, 20, 45, 80, 100, 123, 170, 220, 250, 275};  // 275: after the end

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Cost {
    double wall_seconds = 0, cpu_seconds = 0;
};

// One whole run, with screenshots into `dir` or without any.
Cost run_show(const fs::path* dir) {
    sg::pc::MachineSettings settings;
    settings.program_path = SHOW;
    settings.power_on_hundredths = 12 * 360000;  // noon: the same run every time
    std::vector<sg::host::Screenshot> wanted;
    if (dir)
        for (double s : SHOT_SECONDS)
            wanted.push_back({uint64_t(s * double(sg::pc::PIT_INPUT_HZ)), (*dir / (std::to_string(int(s)) + ".png")).string()});
    sg::host::Screenshots shots(wanted, sg::host::ScaleFilter::sharp);
    sg::pc::HostHooks hooks;
    if (dir) {
        hooks.monitor = &shots;
        hooks.pacer = &shots;
    }
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = process_cpu_seconds();
    sg::pc::Machine machine(settings, hooks);
    const sg::host::RunEnd run =
        sg::host::run_and_hold(machine, [](sg::pc::Machine& m) { sg::run_demo(m, nullptr); },
                               sg::host::END_SCANOUT_PIT_CLOCKS, std::nullopt,
                               [&](uint64_t t) { shots.program_ended(t); });
    shots.finish(run.end_pit_clocks, run.result.program_ended);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
            process_cpu_seconds() - cpu};
}

void BM_ScreenshotRunAgainstHeadless(benchmark::State& state) {
    if (!fs::exists(SHOW)) {
        state.SkipWithError("the built show is missing");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("sg_bench_shots_" + std::to_string(getpid()));
    fs::create_directories(dir);
    Cost with, without;
    for (auto _ : state) {
        const Cost a = run_show(&dir), b = run_show(nullptr);
        with.wall_seconds += a.wall_seconds;
        with.cpu_seconds += a.cpu_seconds;
        without.wall_seconds += b.wall_seconds;
        without.cpu_seconds += b.cpu_seconds;
    }
    state.counters["wall_ratio"] = with.wall_seconds / without.wall_seconds;
    state.counters["cpu_ratio"] = with.cpu_seconds / without.cpu_seconds;
    fs::remove_all(dir);
}
BENCHMARK(BM_ScreenshotRunAgainstHeadless)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
