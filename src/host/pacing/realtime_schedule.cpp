/*
 * Turns the lead of virtual time over the sound device or the wall clock into a wait.
 * RealTimeSchedule::wait_for first asks sound_paces, which also refreshes the stall timer, then
 * measures either the ring's excess fill or the distance from WallSchedule's anchor. The choice
 * stays in wall_paced_, which due_picture_time goes by, so that call belongs after wait_for.
 */
#include "host/pacing/realtime_schedule.h"

#include "host/pacing/audio_playback.h"
#include "pc/machine.h"

namespace sg::host {

namespace {

std::chrono::nanoseconds pit_to_wall(uint64_t clocks) {
    // Whole seconds apart, so that no product leaves 64 bits however long the run.
    const uint64_t ns = clocks / pc::PIT_INPUT_HZ * 1'000'000'000ull +
                        clocks % pc::PIT_INPUT_HZ * 1'000'000'000ull / pc::PIT_INPUT_HZ;
    return std::chrono::nanoseconds(int64_t(ns));
}

}  // namespace

WallSchedule::Clock::duration WallSchedule::wait_for(uint64_t t, Clock::time_point now) {
    if (!started_ || t < t0_) restart(t, now);
    const Clock::time_point due = w0_ + pit_to_wall(t - t0_);
    // At 60 ms late the anchor stays and zero waits let the machine catch up; at 150 ms the lost
    // time is written off.
    if (now > due + LATE_LIMIT) {
        restart(t, now);
        return Clock::duration::zero();
    }
    return due > now ? due - now : Clock::duration::zero();
}

void WallSchedule::restart(uint64_t t, Clock::time_point now) {
    started_ = true;
    t0_ = t;
    w0_ = now;
}

RealTimeSchedule::RealTimeSchedule(AudioPlayback* audio) : audio_(audio), last_consumed_(Clock::now()) {}

RealTimeSchedule::Clock::duration RealTimeSchedule::wait_for(uint64_t t, Clock::time_point now) {
    if (audio_ && sound_paces(t, now)) {
        wall_paced_ = false;
        const size_t fill = audio_->fill_frames();
        const size_t target = audio_->target_fill_frames();
        if (fill <= target) return Clock::duration::zero();
        // 441 frames above target at 44100 Hz make a wait of 10 ms.
        return std::chrono::nanoseconds(int64_t((fill - target) * 1'000'000'000ull / audio_->rate_hz()));
    }
    // After a stretch paced by sound the old anchor is stale, so wall time counts afresh from t.
    if (!wall_paced_) wall_.restart(t, now);
    wall_paced_ = true;
    return wall_.wait_for(t, now);
}

uint64_t RealTimeSchedule::due_picture_time(uint64_t t) const {
    if (!sound_paced()) return t;
    const auto heard = audio_->heard_time();
    return heard ? *heard : 0;
}

// Sound sets the pace while it is flowing and the device is taking it (one
// that has stopped must not stop the show).
bool RealTimeSchedule::sound_paces(uint64_t t, Clock::time_point now) {
    if (audio_->consumed_frames() != consumed_) {
        consumed_ = audio_->consumed_frames();
        last_consumed_ = now;
    }
    // A standing count matters only above target, where the run would be waiting for the device to
    // drain the ring.
    const bool waiting_on_device = audio_->fill_frames() > audio_->target_fill_frames();
    return audio_->recently_fed(t) && (!waiting_on_device || now - last_consumed_ < DEVICE_STALL);
}

}  // namespace sg::host
