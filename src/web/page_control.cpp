/*
 * Answers the machine's pacing call from the viewer's stored requests: true runs on, false ends
 * the run, with restart_ filled when a seek needs a new machine.
 */
#include "web/page_control.h"

#include "web/web_host.h"

namespace sg::web {

std::optional<uint64_t> PageControl::take_restart() {
    std::optional<uint64_t> r = restart_;
    restart_.reset();
    return r;
}

bool PageControl::pace(uint64_t now) {
    for (;;) {
        if (switch_off_) return false;
        if (const std::optional<uint64_t> seek = seek_) {
            seek_.reset();
            if (cut_) cut_(*seek);
            // Without a run-up attached, even a forward seek becomes a restart.
            if (*seek < now || !run_up_) {
                restart_ = *seek;
                return false;
            }
            run_up_->set_start(*seek);
        }
        if (run_up_ && !run_up_->started(now)) {
            page_.give_turn_if_due();
            return true;
        }
        if (!paused_) return true;
        page_.hold(now);
    }
}

}  // namespace sg::web
