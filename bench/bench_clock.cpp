// The virtual clock's CPU charge in host nanoseconds: charges of changing
// sizes, as the triangle fillers and the frame combiners make them, each
// worth a few PIT clocks, and short ones worth less than one.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "pc/clock.h"

namespace {

void BM_ChargeCpuCycles(benchmark::State& state) {
    constexpr std::array<uint64_t, 8> LONG_CHARGES = {412, 97, 1'530, 233, 688, 121, 3'004, 59};
    constexpr std::array<uint64_t, 8> SHORT_CHARGES = {3, 12, 7, 20, 1, 9, 15, 4};
    const auto& charges = state.range(0) ? LONG_CHARGES : SHORT_CHARGES;
    sg::pc::Clock clock(33'000'000);
    size_t i = 0;
    for (auto _ : state) {
        clock.charge_cpu_cycles(charges[i++ & 7]);
        benchmark::DoNotOptimize(clock.now());
    }
}
BENCHMARK(BM_ChargeCpuCycles)->ArgName("long")->Arg(0)->Arg(1);

}  // namespace
