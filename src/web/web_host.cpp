#include "web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "pc/machine.h"

namespace sg::web {

namespace {

// The page's side (index.html): Module.sgDraw puts RGBA bytes on the canvas,
// Module.sgConsole appends text to the DOS screen's panel.
EM_JS(void, js_draw, (const uint8_t* rgba, int width, int height, double fill_height), {
    Module.sgDraw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, fill_height);
});
EM_JS(void, js_console, (const char* utf8, int length), {
    Module.sgConsole(UTF8ToString(utf8, length));
});

constexpr size_t MOST_PENDING_PICTURES = 64;  // about a second at 70 Hz
constexpr double LONGEST_SLEEP_MS = 4;          // the moment shown stays fresh
constexpr double BUSIEST_RUN_MS = 25;           // the page's turn comes at least this often
constexpr double BENCH_RUN_MS = 50;             // and in an unpaced run

}  // namespace

// ---- canvas ----------------------------------------------------------------------

void CanvasMonitor::show(const pc::Picture& picture) {
    if (pending_.size() >= MOST_PENDING_PICTURES) pending_.pop_front();
    PendingPicture& p = pending_.emplace_back();
    p.time_pit_clocks = picture.time_pit_clocks;
    p.width = picture.width;
    p.height = picture.height;
    p.fill_height = picture.fill_height;
    p.rgba.resize(picture.pixels.size() * 4);
    uint8_t* out = p.rgba.data();
    for (const uint32_t px : picture.pixels) {
        *out++ = uint8_t(px >> 16);
        *out++ = uint8_t(px >> 8);
        *out++ = uint8_t(px);
        *out++ = 0xFF;
    }
}

void CanvasMonitor::present_through(uint64_t due) {
    size_t n = 0;  // pictures made at or before `due`
    while (n < pending_.size() && pending_[n].time_pit_clocks <= due) ++n;
    if (n == 0) return;
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(n - 1));
    draw(pending_.front());
}

void CanvasMonitor::present_last() {
    if (pending_.empty()) return;
    pending_.erase(pending_.begin(), pending_.end() - 1);
    draw(pending_.front());
}

void CanvasMonitor::draw(const PendingPicture& p) {
    if (p.time_pit_clocks == drawn_time_ || p.width <= 0 || p.height <= 0) return;
    drawn_time_ = p.time_pit_clocks;
    js_draw(p.rgba.data(), p.width, p.height, p.fill_height);
}

// ---- capture ---------------------------------------------------------------------

PictureCapture::PictureCapture(std::vector<uint64_t> times) : pending_(std::move(times)) {
    std::sort(pending_.begin(), pending_.end());
}

void PictureCapture::show(const pc::Picture& picture) {
    // Shots before this retrace show the picture before it.
    if (picture.time_pit_clocks > 0) take_through(picture.time_pit_clocks - 1);
    if (!pending_.empty()) current_ = std::make_shared<const pc::Picture>(picture);
}

bool PictureCapture::pace(uint64_t now) {
    take_through(now);
    return true;
}

void PictureCapture::finish(uint64_t end, bool program_ended) {
    if (end > 0) take_through(end - 1);
    // After the program's end the last screen stays; a machine switched off
    // shows nothing later.
    if (program_ended) take_through(UINT64_MAX);
}

void PictureCapture::take_through(uint64_t t) {
    while (!pending_.empty() && pending_.front() <= t) {
        taken_.emplace_back(pending_.front(), current_);
        pending_.erase(pending_.begin());
    }
}

std::vector<std::string> PictureCapture::results() const {
    std::vector<std::string> out;
    for (const auto& [t, picture] : taken_) {
        char head[64];
        std::snprintf(head, sizeof head, "%.6f", double(t) / double(pc::PIT_INPUT_HZ));
        std::string line = head;
        if (!picture) {
            out.push_back(line + " none");
            continue;
        }
        char size[64];
        std::snprintf(size, sizeof size, " %d %d %.9f ", picture->width, picture->height, picture->fill_height);
        line += size;
        line.reserve(line.size() + picture->pixels.size() * 6);
        static constexpr char HEX[] = "0123456789abcdef";
        for (const uint32_t px : picture->pixels)
            for (int shift = 20; shift >= 0; shift -= 4) line += HEX[(px >> shift) & 0xF];
        out.push_back(std::move(line));
    }
    return out;
}

// ---- console ---------------------------------------------------------------------

void PageConsole::write(std::string_view utf8) {
    js_console(utf8.data(), int(utf8.size()));
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

// ---- pacing ----------------------------------------------------------------------

PagePacer::PagePacer(CanvasMonitor& monitor, host::AudioPlayback* audio, bool bench)
    : monitor_(monitor), schedule_(audio), bench_(bench), last_yield_ms_(emscripten_get_now()) {}

bool PagePacer::pace(uint64_t t) {
    using Clock = host::RealTimeSchedule::Clock;
    if (bench_) {
        if (emscripten_get_now() - last_yield_ms_ >= BENCH_RUN_MS) {
            monitor_.present_through(t);
            yield_ms(0);
        }
        return true;
    }
    for (;;) {
        const Clock::duration wait = schedule_.wait_for(t, Clock::now());
        const double wait_ms = std::chrono::duration<double, std::milli>(wait).count();
        if (wait_ms <= 0) {
            if (emscripten_get_now() - last_yield_ms_ >= BUSIEST_RUN_MS) {
                monitor_.present_through(schedule_.due_picture_time(t));
                yield_ms(0);
            }
            return true;
        }
        monitor_.present_through(schedule_.due_picture_time(t));
        yield_ms(std::min(wait_ms, LONGEST_SLEEP_MS));
    }
}

void PagePacer::yield_ms(double ms) {
    emscripten_sleep(unsigned(ms));
    last_yield_ms_ = emscripten_get_now();
}

}  // namespace sg::web
