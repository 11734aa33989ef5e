#include "host/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "pc/machine.h"

namespace sg::host {

namespace {

constexpr size_t BAR_WIDTH = 30;
constexpr size_t MIN_BAR_WIDTH = 10;
constexpr auto TERMINAL_INTERVAL = std::chrono::milliseconds(250);
constexpr auto LOG_INTERVAL = std::chrono::seconds(10);

std::string clock_text(double seconds) {
    const long total = std::lround(std::max(0.0, seconds));
    char buf[32];
    if (total >= 3600) {
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%ld:%02ld", total / 60, total % 60);
    }
    return buf;
}

}  // namespace

std::string progress_line(const std::string& what, double done, double wall,
                          std::optional<double> total, size_t width) {
    const double speed = wall > 0.0 ? done / wall : 0.0;
    char speed_text[32];
    std::snprintf(speed_text, sizeof speed_text, "  speed %.2fx", speed);
    const std::string elapsed = "  elapsed " + clock_text(wall);
    const bool known = total && *total > 0.0;
    const double share = known ? std::clamp(done / *total, 0.0, 1.0) : 0.0;
    std::string figures;  // what the bar is followed by
    if (known) {
        char pct[16];
        std::snprintf(pct, sizeof pct, "%3d%% ", int(share * 100.0));
        figures = pct + clock_text(done) + " / " + clock_text(*total) + "  left " +
                  (speed > 0.0 ? clock_text((*total - done) / speed) : std::string("?"));
    } else {
        figures = clock_text(done) + " of show";
    }
    // Drop the least needed parts until the line fits: the elapsed time,
    // the speed, then the bar narrows to 10 and goes; last, the label is cut.
    const std::string tails[] = {std::string(speed_text) + elapsed, speed_text, ""};
    auto with_bar = [&](size_t bar, const std::string& tail) {
        const size_t filled = size_t(share * double(bar));
        return what + " [" + std::string(filled, '#') + std::string(bar - filled, '-') + "] " + figures + tail;
    };
    for (const std::string& tail : tails) {
        const size_t fixed = what.size() + 1 + figures.size() + tail.size();
        if (known && fixed + 3 + BAR_WIDTH <= width) return with_bar(BAR_WIDTH, tail);
        if (!known && fixed <= width) return what + " " + figures + tail;
    }
    const size_t fixed = what.size() + 1 + figures.size();
    if (known && fixed + 3 + MIN_BAR_WIDTH <= width) return with_bar(width - fixed - 3, "");
    if (fixed <= width) return what + " " + figures;
    const size_t keep = width > figures.size() + 1 ? width - figures.size() - 1 : 0;
    std::string line = what.substr(0, keep) + (keep ? " " : "") + figures;
    if (line.size() > width) line.resize(width);
    return line;
}

Progress::Progress(std::string what, std::optional<uint64_t> total, std::FILE* out)
    : what_(std::move(what)), out_(out), terminal_(isatty(fileno(out)) != 0),
      start_(std::chrono::steady_clock::now()), last_draw_(start_) {
    if (total) total_pit_clocks_.store(*total);
}

bool Progress::pace(uint64_t now) {
    // The clock is read on every tenth call only: 20 times a virtual second.
    if (++calls_ % 10 != 0) return true;
    const auto wall = std::chrono::steady_clock::now();
    if (wall - last_draw_ >= (terminal_ ? TERMINAL_INTERVAL : LOG_INTERVAL)) {
        last_draw_ = wall;
        draw(now, false);
    }
    return true;
}

void Progress::finish(uint64_t end) { draw(end, true); }

void Progress::draw(uint64_t t, bool final) {
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const uint64_t total_clocks = total_pit_clocks_.load();
    std::optional<double> total;
    if (total_clocks > 0) total = double(total_clocks) / double(pc::PIT_INPUT_HZ);
    const double done = double(t) / double(pc::PIT_INPUT_HZ);
    if (terminal_) {
        // One column short of the width, so that the cursor never wraps.
        size_t width = SIZE_MAX;
        winsize size{};
        if (ioctl(fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) width = size.ws_col - 1u;
        const std::string line = progress_line(what_, done, wall, total, width);
        std::fprintf(out_, "\r%s\033[K%s", line.c_str(), final ? "\n" : "");
    } else {
        std::fprintf(out_, "%s\n", progress_line(what_, done, wall, total).c_str());
    }
    std::fflush(out_);
}

}  // namespace sg::host
