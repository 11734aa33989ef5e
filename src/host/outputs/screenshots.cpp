#include "host/outputs/screenshots.h"

#include <algorithm>
#include <cstdio>

#include "host/outputs/png_writer.h"
#include "host/record/recorder.h"
#include "pc/machine.h"

namespace sg::host {

namespace {

// The longest frame the CRTC can be set for: 1025 lines (a 10-bit vertical
// total, plus 2) of 260 characters of 9 dots, at half the 25.175 MHz dot
// clock: 0.19 s. Reprogramming the timing keeps the scan line, so the gap
// between two retraces around a mode change can reach two of these.
constexpr uint64_t LONGEST_VGA_FRAME_PIT_CLOCKS =
    1025ull * 260 * 9 * pc::PIT_INPUT_HZ / (25'175'000 / 2) + 1;

// Pictures taken and waiting for the writer; more wait for room, so that a
// burst of screenshots (those after the program's end) holds little memory.
constexpr size_t MAX_QUEUED_SHOTS = 2;

std::string seconds_text(uint64_t t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f s", double(t) / double(pc::PIT_INPUT_HZ));
    return buf;
}

}  // namespace

Screenshots::Screenshots(std::vector<Screenshot> wanted, ScaleFilter filter)
    : pending_(std::move(wanted)), filter_(filter) {
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Screenshot& a, const Screenshot& b) {
                         return a.time_pit_clocks < b.time_pit_clocks;
                     });
}

Screenshots::~Screenshots() { stop_writer(); }

bool Screenshots::wants(uint64_t t) {
    // Shots before this retrace show the picture of the one before it.
    if (t > 0) take_through(t - 1);
    if (last_retrace_) longest_retrace_gap_pit_clocks_ =
        std::max(longest_retrace_gap_pit_clocks_, t - *last_retrace_);
    last_retrace_ = t;
    if (every_retrace_) return true;
    if (pending_.empty()) return false;
    const uint64_t lead = 2 * std::max(LONGEST_VGA_FRAME_PIT_CLOCKS, longest_retrace_gap_pit_clocks_);
    return pending_.front().time_pit_clocks - t < lead;  // the front is at or after t
}

void Screenshots::show(const pc::Picture& picture) {
    // A picture shown without being asked for stands for its own retrace.
    if (last_retrace_ != picture.time_pit_clocks) wants(picture.time_pit_clocks);
    current_ = picture;  // the buffer is kept: no allocation per picture
}

bool Screenshots::pace(uint64_t now) {
    take_through(now);
    return true;
}

void Screenshots::program_ended(uint64_t) { every_retrace_ = true; }

void Screenshots::begin_at(uint64_t start) {
    while (!pending_.empty() && pending_.front().time_pit_clocks < start) {
        fail(pending_.front(), "not taken: the run starts at " + seconds_text(start));
        pending_.erase(pending_.begin());
    }
}

void Screenshots::take_through(uint64_t t) {
    while (!pending_.empty() && pending_.front().time_pit_clocks <= t) {
        save(pending_.front());
        pending_.erase(pending_.begin());
    }
}

void Screenshots::save(const Screenshot& shot) {
    if (!last_retrace_) return fail(shot, "not taken: no picture had been shown yet");
    if (!current_ || current_->time_pit_clocks != *last_retrace_)
        return fail(shot, "not taken: the picture of the retrace at " + seconds_text(*last_retrace_) +
                              " was not scanned out");
    std::unique_lock lock(mutex_);
    if (!writer_.joinable()) writer_ = std::thread([this] { writer_main(); });
    changed_.wait(lock, [&] { return jobs_.size() < MAX_QUEUED_SHOTS; });
    jobs_.push_back({shot, *current_});
    changed_.notify_all();
}

void Screenshots::fail(const Screenshot& shot, const std::string& reason) {
    std::lock_guard lock(mutex_);
    errors_.emplace_back(shot.time_pit_clocks,
                         "screenshot at " + seconds_text(shot.time_pit_clocks) + " " + reason);
}

void Screenshots::writer_main() {
    std::vector<uint32_t> pixels;
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        const Job& job = jobs_.front();
        lock.unlock();
        scale_picture(job.picture, RECORD_WIDTH, RECORD_HEIGHT, filter_, pixels);
        std::string error;
        auto out = cli::OutputFile::open(job.shot.path, error);
        if (out) error = write_png(*out, RECORD_WIDTH, RECORD_HEIGHT, pixels);
        lock.lock();
        if (error.empty())
            written_.emplace_back(job.shot.time_pit_clocks, std::move(out));
        else
            errors_.emplace_back(job.shot.time_pit_clocks, error);
        jobs_.pop_front();  // only now, so that the machine's thread never moves the job being written
        changed_.notify_all();
    }
}

void Screenshots::stop_writer() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    if (writer_.joinable()) writer_.join();
}

void Screenshots::finish(uint64_t end, bool program_ended) {
    if (end > 0) take_through(end - 1);
    if (program_ended) take_through(UINT64_MAX);
    for (const Screenshot& shot : pending_)
        fail(shot, "not taken: the machine was switched off at " + seconds_text(end));
    pending_.clear();
    stop_writer();
}

bool Screenshots::commit() {
    stop_writer();
    bool ok = true;
    std::lock_guard lock(mutex_);
    for (auto& [t, out] : written_)
        if (!out->commit()) {
            errors_.emplace_back(t, out->error());
            ok = false;
        }
    written_.clear();
    return ok;
}

std::vector<std::string> Screenshots::errors() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<uint64_t, std::string>> by_time = errors_;
    std::stable_sort(by_time.begin(), by_time.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> lines;
    for (auto& [t, line] : by_time) lines.push_back(std::move(line));
    return lines;
}

}  // namespace sg::host
