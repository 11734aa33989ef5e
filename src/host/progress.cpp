#include "host/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "pc/machine.h"

namespace sg::host {

namespace {

constexpr int BAR_WIDTH = 30;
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
                          std::optional<double> total) {
    const double speed = wall > 0.0 ? done / wall : 0.0;
    char speed_text[32];
    std::snprintf(speed_text, sizeof speed_text, "%.2fx", speed);
    std::string line = what + " ";
    if (total && *total > 0.0) {
        const double share = std::clamp(done / *total, 0.0, 1.0);
        const int filled = int(share * BAR_WIDTH);
        line += "[" + std::string(size_t(filled), '#') + std::string(size_t(BAR_WIDTH - filled), '-') +
                "] ";
        char pct[16];
        std::snprintf(pct, sizeof pct, "%3d%% ", int(share * 100.0));
        line += pct + clock_text(done) + " / " + clock_text(*total);
        line += "  left " + (speed > 0.0 ? clock_text((*total - done) / speed) : std::string("?"));
    } else {
        line += clock_text(done) + " of show";
    }
    line += "  speed " + std::string(speed_text);
    line += "  elapsed " + clock_text(wall);
    return line;
}

Progress::Progress(std::string what, std::optional<uint64_t> total, std::FILE* out)
    : what_(std::move(what)), out_(out), terminal_(isatty(fileno(out)) != 0),
      start_(std::chrono::steady_clock::now()), last_draw_(start_) {
    if (total) total_ = double(*total) / double(pc::PIT_INPUT_HZ);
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
    const std::string line =
        progress_line(what_, double(t) / double(pc::PIT_INPUT_HZ), wall, total_);
    if (terminal_) {
        std::fprintf(out_, "\r%s\033[K%s", line.c_str(), final ? "\n" : "");
    } else {
        std::fprintf(out_, "%s\n", line.c_str());
    }
    std::fflush(out_);
}

}  // namespace sg::host
