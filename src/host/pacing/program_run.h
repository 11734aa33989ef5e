// Running the PC's program, the same way in every host (the window, the
// recorder, the web page): until DOS function 4Ch, a processor fault or the
// machine being switched off; then the machine runs on, as the PC sits at the
// DOS prompt, so that the last screen is scanned out. Needs nothing but the
// PC and the standard library.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sg::pc {
class Machine;
}

namespace sg::host {

// The PC's program: runs on the machine until DOS function 4Ch (which throws
// pc::ProgramEnded) or until the machine is switched off (pc::PoweredOff).
using Program = std::function<void(pc::Machine&)>;

struct RunResult {
    bool program_ended = false;  // false: switched off
    uint8_t code = 0;            // the program's exit code when it ended
};

// Runs the program until it ends or the machine is switched off.
RunResult run_program(pc::Machine& machine, const Program& program);

// Lets the machine run on after its program has ended (retraces go on, so
// the last screen is scanned out) until virtual time t. Returns false when
// it was switched off first.
bool idle_until(pc::Machine& machine, uint64_t t_pit_clocks);

// How long the machine runs on after the program's end: long enough for the
// final screen to be scanned out.
constexpr uint64_t END_SCANOUT_PIT_CLOCKS = 1'193'182 / 10;  // 0.1 s

struct RunEnd {
    RunResult result;
    uint64_t end_pit_clocks = 0;  // where the outputs are completed
    bool switched_off = false;    // before the program's end or while running on
};

// Runs the program and, once it has ended (a fault too: the screen stays as
// the fault left it), lets the machine run on for `hold` PIT clocks; both
// stop at `until` when given, and so does the end.
RunEnd run_and_hold(pc::Machine& machine, const Program& program, uint64_t hold_pit_clocks,
                    std::optional<uint64_t> until_pit_clocks);

// One line on stderr: "sandglass: <message>".
void report(const std::string& message);

}  // namespace sg::host
