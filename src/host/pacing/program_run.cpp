#include "host/pacing/program_run.h"

#include <algorithm>
#include <cstdio>

#include "pc/machine.h"
#include "program/exit_status.h"

namespace sg::host {

void report(const std::string& message) {
    std::fprintf(stderr, "sandglass: %s\n", message.c_str());
    std::fflush(stderr);
}

RunResult run_program(pc::Machine& machine, const Program& program) {
    try {
        program(machine);
        // A program that returns instead of calling DOS function 4Ch ends
        // as DOS would end it, with code 0.
        return {true, 0};
    } catch (const pc::ProgramEnded& ended) {
        return {true, ended.code};
    } catch (const pc::PoweredOff&) {
        return {false, 0};
    } catch (const pc::ProcessorFault& fault) {
        // A real PC would stop here; the run ends with the fault reported.
        report("the PC stopped: " + fault.message);
        return {true, uint8_t(EXIT_PROCESSOR_FAULT)};
    }
}

bool idle_until(pc::Machine& machine, uint64_t t) {
    try {
        while (machine.now() < t) {
            // At most 5 ms at a time, so that the host is paced as usual.
            const uint64_t clocks = std::min<uint64_t>(t - machine.now(), pc::HOST_TICK_PIT_CLOCKS);
            machine.bus_spend_ns(clocks * 1'000'000'000ull / pc::PIT_INPUT_HZ + 1);
        }
        return true;
    } catch (const pc::PoweredOff&) {
        return false;
    }
}

RunEnd run_and_hold(pc::Machine& machine, const Program& program, uint64_t hold,
                    std::optional<uint64_t> until) {
    RunEnd run;
    run.result = run_program(machine, program);
    run.end_pit_clocks = machine.now();
    run.switched_off = !run.result.program_ended;
    if (run.result.program_ended) {
        uint64_t target = run.end_pit_clocks + hold;
        if (until) target = std::min(target, *until);
        run.switched_off = !idle_until(machine, target);
        run.end_pit_clocks = std::min(machine.now(), target);
    }
    if (until) run.end_pit_clocks = std::min(run.end_pit_clocks, *until);
    return run;
}

}  // namespace sg::host
