// What the PC hands to the world outside it. The host implements these (a
// window, a sound device and the wall clock; or a recorder and no clock; or
// nothing at all for tests). The PC calls them from its safe points, in virtual
// time order; none of them may call back into the Machine.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace sg::pc {

// One picture as the monitor receives it at a vertical retrace: the
// scanned-out pixels of the current mode (0x00RRGGBB, 8 bits a component,
// width x height, row-major) and how the monitor lays them out. The picture
// always fills the full width of a 4:3 screen; `fill_height` is the share of
// the screen's height it covers, centred (1.0, or 5/6 for a 400-line mode sent
// with 480-line sync polarity to a fixed-geometry monitor).
struct Picture {
    int width = 0;
    int height = 0;
    double fill_height = 1.0;
    double refresh_hz = 70.0;
    uint64_t time_pit_clocks = 0;  // virtual time of the retrace that made it
    std::vector<uint32_t> pixels;
};

class Monitor {
public:
    virtual ~Monitor() = default;
    virtual void show(const Picture& picture) = 0;
    // Asked at each retrace before its picture is made: whether the picture
    // of the retrace at this virtual time is wanted. For one that is not, the
    // VGA skips the scan-out and `show` is not called; what it would have
    // shown depends only on the card's state at that retrace, so skipping
    // changes no later picture.
    virtual bool wants(uint64_t /*time_pit_clocks*/) { return true; }
};

// Stereo 16-bit samples from the sound card, interleaved left/right, at the
// card's current output rate. `first_frame_time` is the virtual time of the
// first frame.
class Speaker {
public:
    virtual ~Speaker() = default;
    virtual void play(const int16_t* frames, std::size_t frame_count, uint32_t rate_hz,
                      uint64_t first_frame_time) = 0;
};

// Called at safe points, at least every few milliseconds of virtual time.
// A real-time host sleeps here while virtual time is ahead of the wall clock.
// Returning false switches the machine off (the window was closed, a
// recording reached its end).
class Pacer {
public:
    virtual ~Pacer() = default;
    virtual bool pace(uint64_t now_pit_clocks) = 0;
};

// Text the DOS prints (function 09h), translated from CP437 to UTF-8.
class Console {
public:
    virtual ~Console() = default;
    virtual void write(std::string_view utf8) = 0;
};

struct HostHooks {
    Monitor* monitor = nullptr;
    Speaker* speaker = nullptr;
    Pacer* pacer = nullptr;
    Console* console = nullptr;
};

}  // namespace sg::pc
