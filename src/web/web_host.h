// The browser's side of the PC's hooks: the picture on the page's canvas, the
// card's sound through WebAudio, and pacing by the page's clock. The page is
// one thread: the machine runs inside the program's own call stack, and the
// pacer hands the browser its turn (with ASYNCIFY: a timer while it waits, a
// message to the page itself when it only gives way) whenever virtual time is
// ahead of the listener or of the clock, and at least every 25 ms of host
// time when it is not (50 ms unpaced), so that the page stays alive, the
// sound callback runs and pictures are drawn.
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
    // `every_picture`: a real-time run takes every retrace's picture, since
    // the one due is chosen later; an unpaced run takes only those asked for
    // with want_next_picture, so that the VGA scans out nothing else.
    explicit CanvasMonitor(bool every_picture) : every_picture_(every_picture) {}
    bool wants(uint64_t time_pit_clocks) override;
    void show(const pc::Picture& picture) override;
    // The next retrace's picture is wanted.
    void want_next_picture() { want_next_ = true; }
    // Whether a picture is waiting that has not been drawn.
    bool has_new_picture() const { return !pending_.empty() && pending_.back().time_pit_clocks != drawn_time_; }
    // Draws the latest picture made at or before `due` unless it is the one
    // already drawn; the ones before it are dropped.
    void present_through(uint64_t due_pit_clocks);
    // Draws the newest picture (at the end of the run).
    void present_last();
    // A seek to `target`: the pictures not yet drawn are left behind, and
    // the moment shown is the target until a picture of the run from there
    // is drawn.
    void cut(uint64_t target_pit_clocks);
    // The moment on the canvas (nothing before the first picture).
    std::optional<uint64_t> shown_time() const { return shown_; }

private:
    void draw(const PendingPicture& p);

    bool every_picture_;
    bool want_next_ = false;
    std::deque<PendingPicture> pending_;
    uint64_t drawn_time_ = UINT64_MAX;
    std::optional<uint64_t> shown_;
};

// The picture shown at given virtual times, kept as it left the VGA (the
// same moment a native screenshot takes: the last retrace at or before it).
class PictureCapture : public pc::Monitor, public pc::Pacer {
public:
    explicit PictureCapture(std::vector<uint64_t> times_pit_clocks);
    // Every retrace until the last shot is taken, none after it.
    bool wants(uint64_t) override { return !pending_.empty(); }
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

// Hands the browser its turn at once (it runs what is waiting, then us).
void give_turn();

// The pacer of a page's run: waits as host/pacing/realtime_schedule.h says,
// handing the browser its turn meanwhile.
class PagePacer : public pc::Pacer {
public:
    // `audio`: the WebAudio device's feed, or nullptr for a silent run;
    // `bench`: unpaced, as fast as the browser allows.
    PagePacer(CanvasMonitor& monitor, host::AudioPlayback* audio, bool bench);
    bool pace(uint64_t now_pit_clocks) override;
    // After a seek: the run goes on from elsewhere in virtual time, so its
    // schedule starts afresh there.
    void restart() { schedule_ = host::RealTimeSchedule(audio_); }
    // While the machine runs unseen to a start: the browser's turn, as often
    // as in an unpaced run.
    void give_turn_if_due();
    // While paused at `now`: its picture on the canvas, then a short wait.
    void hold(uint64_t now_pit_clocks);

private:
    void yield_ms(double ms);

    CanvasMonitor& monitor_;
    host::AudioPlayback* audio_;
    host::RealTimeSchedule schedule_;
    bool bench_;
    double last_yield_ms_ = 0;
};

}  // namespace sg::web
