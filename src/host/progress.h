// The progress line of long offline work on stderr: virtual time done, the
// speed against the wall clock and, once the end is known (--until, or the
// show's length found by running ahead), a bar, the share done and the time
// left. On a terminal the line is redrawn in place a few times a second,
// never wider than the terminal; into a file or pipe one line is written
// every ten seconds.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "pc/host_hooks.h"

namespace sg::host {

// The line for `done` seconds of virtual time after `wall` seconds, with
// `total` seconds when known, at most `width` characters (what is least
// needed goes first: the elapsed time, the speed, then the bar narrows and
// the label is cut). No trailing newline.
std::string progress_line(const std::string& what, double done, double wall,
                          std::optional<double> total, size_t width = SIZE_MAX);

class Progress : public pc::Pacer {
public:
    Progress(std::string what, std::optional<uint64_t> total_pit_clocks, std::FILE* out = stderr);

    bool pace(uint64_t now_pit_clocks) override;
    // The final line, ending the in-place redraw.
    void finish(uint64_t end_pit_clocks);

private:
    void draw(uint64_t t, bool final);

    std::string what_;
    std::atomic<uint64_t> total_pit_clocks_{0};  // 0: not known
    std::FILE* out_;
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
    uint32_t calls_ = 0;
};

}  // namespace sg::host
