// A real-time run in the SDL window with the SDL sound device, paced as
// host/pacing/realtime_schedule.h says.
#pragma once

#include <cstdint>
#include <string>

#include "host/session.h"

namespace sg::host {

// Starts SDL's video; returns an empty string when a display is there.
std::string start_video();
void stop_video();
// Starts SDL's audio alone (for the list of devices); stop_video ends it.
std::string start_audio();

// A real-time run in a window (SDL video already started), with the
// player's keys. `program` runs first; `quiet_program`, the same show with
// no outputs of its own (no timeline), after a seek back or a loop. Returns
// the exit status.
int run_realtime(const Options& options, const pc::MachineSettings& settings, const Program& program,
                 const Program& quiet_program);

}  // namespace sg::host
