// The show's context: what every part shares. The machine it runs on, the
// archive loader, the video services, the music player, the driver's state
// (the frame store record), the overlay sprite, and the observers of its
// timing. A part's own data is the part's: a local of its run, or its block
// in the PC's memory.
#pragma once

#include <cstdint>

#include "archive/archive.h"
#include "music/music.h"
#include "pc/machine.h"
#include "show/driver_state.h"
#include "show/overlay_sprite.h"
#include "video/video_services.h"

namespace sg {

class TimelineObserver;
class PartLog;

struct Demo {
    explicit Demo(pc::Machine& machine, TimelineObserver* observer = nullptr, PartLog* log = nullptr)
        : m(machine), timeline(observer), part_log(log) {}

    pc::Machine& m;
    TimelineObserver* timeline;  // the run's timing, for the host; may be null
    PartLog* part_log;           // each drawn frame's parameters, for tests; may be null

    Archive archive;
    VideoServices video;
    ModulePlayer music;
    DriverState driver;
    OverlaySprite sprite;

    // The frames the running step of the run sequence has drawn.
    uint32_t step_frames = 0;
};

}  // namespace sg
