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

// A real-time run in a window (SDL video already started). Returns the exit
// status.
int run_realtime(const Options& options, const pc::MachineSettings& settings,
                 const Program& program);

}  // namespace sg::host
