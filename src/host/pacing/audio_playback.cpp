#include "host/pacing/audio_playback.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"

namespace sg::host {

namespace {
constexpr uint32_t TARGET_FILL_MS = 40;
constexpr uint32_t MARGIN_MS = 15;  // above one device buffer: one 5 ms block and slack
constexpr uint32_t MAX_SKIP_MS = 100;
constexpr uint32_t TARGET_STEP_MS = 10;   // added to the target at each drop-out
constexpr uint32_t MAX_TARGET_MS = 150;
constexpr uint64_t RECENT_PIT_CLOCKS = pc::PIT_INPUT_HZ / 10;  // 100 ms
// A cut in the sound (a pause, a seek) ramps over this long: short enough to
// feel immediate, long enough not to click.
constexpr uint32_t FADE_MS = 8;

// Scales frames [0, n) by a gain going linearly from `from` to `to`.
void ramp(int16_t* frames, size_t n, float from, float to) {
    for (size_t i = 0; i < n; ++i) {
        const float g = from + (to - from) * float(i + 1) / float(n);
        for (int c = 0; c < 2; ++c) frames[2 * i + c] = int16_t(float(frames[2 * i + c]) * g);
    }
}

int64_t nanoseconds_of(AudioPlayback::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
}  // namespace

AudioPlayback::AudioPlayback(uint32_t device_rate_hz, size_t device_buffer_frames)
    : rate_hz_(device_rate_hz),
      device_buffer_(device_buffer_frames),
      target_fill_(std::max<size_t>(size_t(device_rate_hz) * TARGET_FILL_MS / 1000,
                                    device_buffer_frames +
                                        size_t(device_rate_hz) * MARGIN_MS / 1000)),
      target_step_(size_t(device_rate_hz) * TARGET_STEP_MS / 1000),
      max_target_fill_(std::max<size_t>(target_fill_.load(),
                                        size_t(device_rate_hz) * MAX_TARGET_MS / 1000)),
      max_debt_(int64_t(device_rate_hz) * MAX_SKIP_MS / 1000),
      ring_(std::max<size_t>(size_t(device_rate_hz), 2 * max_target_fill_)),  // >= 1 s
      resampler_(device_rate_hz),
      fade_frames_(std::max<size_t>(1, size_t(device_rate_hz) * FADE_MS / 1000)) {}

void AudioPlayback::set_gain(double gain) { target_gain_.store(float(std::clamp(gain, 0.0, 1.0))); }

void AudioPlayback::set_paused(bool paused) { paused_.store(paused); }

uint64_t AudioPlayback::calls_since_pause_fade() const {
    // Each call moves the sequence on by two.
    const uint32_t faded = pause_fade_sequence_.load();
    return paused_.load() && faded ? uint32_t(call_sequence_.load() - faded) / 2 : 0;
}

void AudioPlayback::restart() {
    tail_.assign(2 * fade_frames_, 0);
    const size_t kept = paused_.load() && pause_faded_ ? 0 : ring_.pop(tail_.data(), fade_frames_);
    tail_.resize(2 * kept);
    ramp(tail_.data(), kept, gain_, 0.0f);  // from where the listener's gain stands
    std::vector<int16_t> drop(2 * 1024);
    while (ring_.pop(drop.data(), 1024) > 0) {
    }
    {
        std::lock_guard lock(spans_mutex_);
        spans_.clear();
    }
    resampler_.reset();
    fed_ = false;
    priming_.store(true);
    started_.store(false);
    debt_.store(0);
    fade_in_left_ = fade_frames_;
}

void AudioPlayback::apply_gain(int16_t* out, size_t n) {
    const float target = target_gain_.load();
    if (gain_ == 1.0f && target == 1.0f) return;
    ramp(out, n, gain_, target);
    gain_ = target;
}

void AudioPlayback::play(const int16_t* frames, size_t frame_count, uint32_t rate_hz,
                         uint64_t first_frame_time) {
    if (frame_count == 0 || rate_hz == 0) return;
    const uint64_t t_end = first_frame_time + uint64_t(frame_count) * pc::PIT_INPUT_HZ / rate_hz;
    fed_ = true;
    last_fed_time_ = t_end;

    scratch_.clear();
    resampler_.process(frames, frame_count, rate_hz, scratch_);
    const size_t made = scratch_.size() / 2;
    if (made == 0) return;

    // Pay back the silence the device played while waiting, by dropping as
    // much sound; a debt beyond the skip limit is forgiven.
    int64_t debt = debt_.load();
    if (debt > max_debt_) {
        debt_.fetch_sub(debt);
        debt = 0;
    }
    const size_t drop = size_t(std::min<int64_t>(debt, int64_t(made)));
    if (drop > 0) debt_.fetch_sub(int64_t(drop));

    const uint64_t pos0 = ring_.pushed_total();
    const size_t pushed = ring_.push(scratch_.data() + drop * 2, made - drop);
    if (pushed == 0) return;
    const uint64_t span = t_end - first_frame_time;
    std::lock_guard lock(spans_mutex_);
    spans_.push_back({pos0, pos0 + pushed, first_frame_time + span * drop / made,
                      first_frame_time + span * (drop + pushed) / made});
    // Forget what has long been heard: the listener is at most two device
    // buffers behind what the device has taken.
    const uint64_t popped = ring_.popped_total();
    while (spans_.size() > 1 && spans_.front().pos1 + 2 * device_buffer_ < popped) spans_.pop_front();
}

bool AudioPlayback::recently_fed(uint64_t t) const {
    return fed_ && last_fed_time_ + RECENT_PIT_CLOCKS >= t;
}

std::optional<uint64_t> AudioPlayback::heard_time(Clock::time_point now) {
    uint64_t heard = 0, taken = 0;
    int64_t call_ns = 0;
    for (;;) {
        const uint32_t before = call_sequence_.load(std::memory_order_acquire);
        if (before & 1) continue;
        heard = call_heard_pos_.load(std::memory_order_relaxed);
        taken = call_taken_pos_.load(std::memory_order_relaxed);
        call_ns = call_time_ns_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (call_sequence_.load(std::memory_order_relaxed) == before) break;
    }
    if (taken == 0) return std::nullopt;
    // Since that call the listener has heard on at the device's rate, up to
    // what the device had then (the device plays silence beyond it).
    const int64_t since_ns = std::clamp<int64_t>(nanoseconds_of(now) - call_ns, 0, 1'000'000'000);
    heard = std::min(taken, heard + uint64_t(since_ns) * rate_hz_ / 1'000'000'000u);

    std::lock_guard lock(spans_mutex_);
    if (spans_.empty()) return std::nullopt;
    for (const Span& s : spans_) {
        if (heard < s.pos0) return s.t0;
        if (heard < s.pos1) return s.t0 + (s.t1 - s.t0) * (heard - s.pos0) / (s.pos1 - s.pos0);
    }
    return spans_.back().t1;
}

void AudioPlayback::note_stall(std::chrono::nanoseconds length) {
    const auto frames = size_t(std::max<int64_t>(0, length.count()) * int64_t(rate_hz_) / 1'000'000'000) +
                        size_t(rate_hz_) * MARGIN_MS / 1000;
    size_t target = target_fill_.load();
    const size_t want = std::min(frames, max_target_fill_);
    while (target < want && !target_fill_.compare_exchange_weak(target, want)) {
    }
}

void AudioPlayback::fill_device_buffer(int16_t* out, size_t frame_count, Clock::time_point now) {
    // What the device took until now it still holds, about one buffer of
    // it: the listener hears the start of that.
    const uint64_t taken = ring_.popped_total();
    const uint32_t sequence = call_sequence_.load(std::memory_order_relaxed);
    call_sequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    call_heard_pos_.store(taken > device_buffer_ ? taken - device_buffer_ : 0, std::memory_order_relaxed);
    call_taken_pos_.store(taken, std::memory_order_relaxed);
    call_time_ns_.store(nanoseconds_of(now), std::memory_order_relaxed);
    call_sequence_.store(sequence + 2, std::memory_order_release);

    size_t got = 0;
    size_t from_tail = 0;
    if (!tail_.empty()) {
        from_tail = std::min(frame_count, tail_.size() / 2);
        std::memcpy(out, tail_.data(), from_tail * 2 * sizeof(int16_t));
        tail_.erase(tail_.begin(), tail_.begin() + ptrdiff_t(2 * from_tail));
        out += 2 * from_tail;
        frame_count -= from_tail;
    }
    if (paused_.load()) {
        // Paused: the sound fades out over the first frames taken, then
        // silence, taking nothing more; no lateness is counted.
        if (!pause_faded_) {
            got = ring_.pop(out, std::min(frame_count, fade_frames_));
            ramp(out, got, gain_, 0.0f);
            pause_faded_ = true;
            pause_fade_sequence_.store(sequence + 2);
        }
        std::memset(out + got * 2, 0, (frame_count - got) * 2 * sizeof(int16_t));
        return;
    }
    if (pause_faded_) {
        pause_faded_ = false;
        pause_fade_sequence_.store(0);
        fade_in_left_ = fade_frames_;
    }
    if (priming_.load()) {
        if (ring_.fill() >= target_fill_.load()) priming_.store(false);
    }
    if (!priming_.load()) {
        got = ring_.pop(out, frame_count);
        if (got > 0) started_.store(true);
        if (got < frame_count) {
            // Ran dry: fill up again first, and keep more from now on.
            priming_.store(true);
            size_t target = target_fill_.load();
            while (!target_fill_.compare_exchange_weak(target, std::min(target + target_step_, max_target_fill_))) {
            }
        }
    }
    if (got > 0 && fade_in_left_ > 0) {
        // The first frames after a cut rise from silence.
        const size_t n = std::min(got, fade_in_left_);
        const float done = float(fade_frames_ - fade_in_left_) / float(fade_frames_);
        ramp(out, n, done, done + (1.0f - done) * float(n) / float(fade_in_left_));
        fade_in_left_ -= n;
    }
    apply_gain(out, got);
    if (got < frame_count) {
        std::memset(out + got * 2, 0, (frame_count - got) * 2 * sizeof(int16_t));
        if (started_.load()) {
            debt_.fetch_add(int64_t(frame_count - got));
            silent_.fetch_add(frame_count - got);
        }
    }
}

}  // namespace sg::host
