// The show's one context: the machine it runs on and every module's own data.
// The driver owns one Demo for the run; each part reaches its own data and
// the shared services' through it.
#pragma once

#include <memory>

#include "archive/archive.h"
#include "driver/driver_state.h"
#include "driver/overlay_sprite.h"
#include "music/music.h"
#include "parts/interlaced_objects.h"
#include "parts/ripple_logo.h"
#include "pc/machine.h"
#include "video/video_services.h"

namespace sg {

class TimelineObserver;

struct Demo {
    explicit Demo(pc::Machine& machine, TimelineObserver* observer = nullptr)
        : m(machine), timeline(observer) {}

    pc::Machine& m;
    TimelineObserver* timeline;

    Archive archive;
    VideoServices video;
    ModulePlayer music;
    DriverState driver;
    OverlaySprite sprite;

    // The parts' own data.
    RippleLogo ripple;
    InterlacedObjects interlace;

    // The frames the running step of the run sequence has drawn.
    uint32_t step_frames = 0;
};

}  // namespace sg
