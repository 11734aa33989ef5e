/*
 * Saves the picture on show at each requested time as a PNG file. New pictures and the passing of
 * time drive one queue: whatever falls due is scaled from the latest picture, written and dropped.
 * Failures gather as lines of text, and the closing call settles what is still queued.
 */
#include "host/outputs/screenshots.h"

#include <algorithm>
#include <cstdio>

#include "host/outputs/png_writer.h"
#include "host/record/recorder.h"
#include "pc/machine.h"

namespace sg::host {

namespace {
std::string seconds_text(uint64_t t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f s", double(t) / double(pc::PIT_INPUT_HZ));
    return buf;
}
}  // namespace

Screenshots::Screenshots(std::vector<Screenshot> wanted, ScaleFilter filter)
    : pending_(std::move(wanted)), filter_(filter) {
    // take_through() looks only at the front, so this order must hold; shots of equal time keep
    // their given order.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Screenshot& a, const Screenshot& b) {
                         return a.time_pit_clocks < b.time_pit_clocks;
                     });
}

void Screenshots::show(const pc::Picture& picture) {
    // Shots before this retrace show the picture before it.
    if (picture.time_pit_clocks > 0) take_through(picture.time_pit_clocks - 1);
    // Copied only while shots wait. With a picture at 1000, a shot at 999 has just got the old
    // one; a shot at 1000 gets this.
    if (!pending_.empty()) current_ = std::make_shared<const pc::Picture>(picture);
}

bool Screenshots::pace(uint64_t now) {
    take_through(now);
    return true;
}

void Screenshots::take_through(uint64_t t) {
    while (!pending_.empty() && pending_.front().time_pit_clocks <= t) {
        save(pending_.front());
        // Dropped even if save() failed, so a shot is tried once.
        pending_.erase(pending_.begin());
    }
}

void Screenshots::save(const Screenshot& shot) {
    if (!current_) {
        errors_.push_back("screenshot at " + seconds_text(shot.time_pit_clocks) +
                          " not taken: no picture had been shown yet");
        return;
    }
    std::vector<uint32_t> pixels;
    scale_picture(*current_, RECORD_WIDTH, RECORD_HEIGHT, filter_, pixels);
    const std::string error = write_png(shot.path, RECORD_WIDTH, RECORD_HEIGHT, pixels);
    if (!error.empty()) errors_.push_back("cannot write " + shot.path + ": " + error);
}

void Screenshots::finish(uint64_t end, bool program_ended) {
    // A shot at exactly `end` still queued counts as not reached, unless the program ended.
    if (end > 0) take_through(end - 1);
    if (program_ended) {
        take_through(UINT64_MAX);
        return;
    }
    for (const Screenshot& shot : pending_)
        errors_.push_back("screenshot at " + seconds_text(shot.time_pit_clocks) +
                          " not taken: the machine was switched off at " + seconds_text(end));
    pending_.clear();
}

}  // namespace sg::host
