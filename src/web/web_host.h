// The browser's side of the PC's hooks: the picture on the page's canvas, the
// card's sound through WebAudio, and pacing by the page's clock. The page is
// one thread: the machine runs inside the program's own call stack, and the
// pacer hands the browser its turn (emscripten_sleep, with ASYNCIFY) whenever
// virtual time is ahead of the listener or of the clock, and at least every
// 25 ms of host time when it is not, so that the page stays alive, the sound
// callback runs and pictures are drawn.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/pacing/audio_playback.h"
#include "host/pacing/realtime_schedule.h"
#include "pc/host_hooks.h"

namespace sg::web {

// A picture waiting to be drawn, in the canvas's byte order (R, G, B, A).
struct PendingPicture {
    uint64_t time_pit_clocks = 0;
    int width = 0;
    int height = 0;
    double fill_height = 1.0;
    std::vector<uint8_t> rgba;
};

// Keeps the pictures of the last moments and draws on the canvas the one due
// at the moment being heard (or reached, without sound); pictures it has no
// time for are dropped, the sound never is.
class CanvasMonitor : public pc::Monitor {
public:
    void show(const pc::Picture& picture) override;
    // Draws the latest picture made at or before `due` unless it is the one
    // already drawn; the ones before it are dropped.
    void present_through(uint64_t due_pit_clocks);
    // Draws the newest picture (at the end of the run).
    void present_last();

private:
    void draw(const PendingPicture& p);

    std::deque<PendingPicture> pending_;
    uint64_t drawn_time_ = UINT64_MAX;
};

// The picture shown at given virtual times, kept as it left the VGA (the
// same moment a native screenshot takes: the last retrace at or before it).
class PictureCapture : public pc::Monitor, public pc::Pacer {
public:
    explicit PictureCapture(std::vector<uint64_t> times_pit_clocks);
    void show(const pc::Picture& picture) override;
    bool pace(uint64_t now_pit_clocks) override;
    // At the end of the run (virtual time `end`): after the program's end
    // the later shots take the last picture.
    void finish(uint64_t end_pit_clocks, bool program_ended);
    // Each shot taken as "seconds width height fill_height hex-pixels"
    // (0xRRGGBB, six hex digits a pixel, row-major), or "seconds none" when
    // no picture had been shown.
    std::vector<std::string> results() const;

private:
    void take_through(uint64_t t);

    std::vector<uint64_t> pending_;
    std::shared_ptr<const pc::Picture> current_;
    std::vector<std::pair<uint64_t, std::shared_ptr<const pc::Picture>>> taken_;
};

// The DOS's printed text, to the page's console panel.
class PageConsole : public pc::Console {
public:
    void write(std::string_view utf8) override;
};

// The pacer of a page's run: waits as host/pacing/realtime_schedule.h says,
// handing the browser its turn meanwhile.
class PagePacer : public pc::Pacer {
public:
    // `audio`: the WebAudio device's feed, or nullptr for a silent run;
    // `bench`: unpaced, as fast as the browser allows.
    PagePacer(CanvasMonitor& monitor, host::AudioPlayback* audio, bool bench);
    bool pace(uint64_t now_pit_clocks) override;

private:
    void yield_ms(double ms);

    CanvasMonitor& monitor_;
    host::RealTimeSchedule schedule_;
    bool bench_;
    double last_yield_ms_ = 0;
};

}  // namespace sg::web
