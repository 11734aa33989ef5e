/*
 * At each safe point pace settles the viewer's requests in a fixed order: switch-off, then a seek,
 * then the run-up, and the pause last.
 */
#include "host/seek/player_control.h"

namespace sg::host {

void PlayerControl::request_seek(uint64_t target) {
    std::lock_guard lock(mutex_);
    seek_ = target;
}

std::optional<uint64_t> PlayerControl::take_restart() {
    std::lock_guard lock(mutex_);
    std::optional<uint64_t> r = restart_;
    restart_.reset();
    return r;
}

bool PlayerControl::pace(uint64_t now) {
    for (;;) {
        if (switch_off_.load()) return false;
        if (run_up_) program_ended_.store(run_up_->program_ended());
        std::optional<uint64_t> seek;
        {
            // Taken and cleared under one lock, released before cut_ runs, so request_seek does
            // not wait on the host's work.
            std::lock_guard lock(mutex_);
            seek = seek_;
            seek_.reset();
        }
        if (seek) {
            if (cut_) cut_(*seek);
            if (*seek < now || !run_up_) {
                std::lock_guard lock(mutex_);
                restart_ = *seek;
                return false;
            }
            run_up_->set_start(*seek);
        }
        // Comes before the pause test, so a seek made while paused still runs up to its target and
        // is held there.
        if (run_up_ && !run_up_->started(now)) {
            if (waits_.during_run_up) waits_.during_run_up();
            return true;
        }
        if (!paused_.load()) return true;
        waits_.hold(now);
    }
}

}  // namespace sg::host
