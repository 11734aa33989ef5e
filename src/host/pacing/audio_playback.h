// The card's sound on its way to the sound device in a real-time run, and the
// clock the run is paced by while sound flows.
//
// The machine thread resamples each block to the device's rate and pushes it
// into a ring; the device's callback pops it. The run keeps the ring at a
// target fill (40 ms, or one device buffer and 15 ms when that is more) by
// sleeping while it holds more, so the virtual clock follows the sound
// device's own consumption: no drift between the device's crystal and the
// wall clock can ever build up. Each pushed block
// remembers which virtual times it holds, so the virtual time now being heard
// is known, and the window shows the picture of that same moment (pictures
// are held back by the sound's latency). Between two calls of the device,
// which come one device buffer apart, the moment heard moves on with the
// wall clock, so that pictures follow smoothly however large that buffer is.
//
// When the host falls behind, the ring runs dry and the device plays
// silence; that much sound is then skipped when the machine catches up, so
// the show skips rather than stretching. A stall of more than 100 ms is not
// made up: the run simply goes on from where it was. Each drop-out also
// raises the target fill by 10 ms (up to 150 ms), so that a host whose
// scheduling is less steady settles at the latency it needs; and the window's
// thread reports each picture's presentation time, and the target is kept a
// margin above the longest seen, so that a slow display (software OpenGL
// takes tens of milliseconds) never empties the ring. The pictures follow the
// sound whatever the latency.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "host/pacing/audio_ring.h"
#include "host/pacing/resampler.h"
#include "pc/host_hooks.h"

namespace sg::host {

class AudioPlayback : public pc::Speaker {
public:
    // `device_buffer_frames`: how many frames the device asks for at a time.
    AudioPlayback(uint32_t device_rate_hz, size_t device_buffer_frames);

    uint32_t rate_hz() const { return rate_hz_; }
    size_t device_buffer_frames() const { return device_buffer_; }
    size_t target_fill_frames() const { return target_fill_.load(); }
    size_t fill_frames() const { return ring_.fill(); }

    // Machine thread.
    void play(const int16_t* frames, size_t frame_count, uint32_t rate_hz,
              uint64_t first_frame_time) override;
    // Whether sound reached us for virtual times up to within 100 ms of t.
    bool recently_fed(uint64_t t_pit_clocks) const;
    using Clock = std::chrono::steady_clock;

    // The virtual time of the sound the listener hears at `now`, or nothing
    // while no sound has reached the device yet. Any thread.
    std::optional<uint64_t> heard_time(Clock::time_point now = Clock::now());
    // Any thread: something took this long that the ring must outlast (a
    // picture's presentation); the target stays a margin above the longest.
    void note_stall(std::chrono::nanoseconds length);

    // Device thread: fills `frame_count` interleaved stereo frames, asked
    // for at `now`.
    void fill_device_buffer(int16_t* out, size_t frame_count, Clock::time_point now = Clock::now());

    // The listener's controls, which never touch the card: a gain 0..1
    // (mute, volume), reached over one device buffer; a pause, which stops
    // taking sound from the ring after a short fade (the ring keeps the
    // rest, and it fades back in on resuming). Any thread.
    void set_gain(double gain);
    void set_paused(bool paused);
    bool paused() const { return paused_.load(); }
    // The device's calls since the one that played the fade into the pause
    // (0 while not paused, or before that fade): once it is 1, the fade has
    // reached the listener and the device plays silence. Any thread.
    uint64_t calls_since_pause_fade() const;
    // Whether any sound has been played since the start or the last restart.
    bool started() const { return started_.load(); }
    // Forgets the sound not yet heard, for a run that goes on elsewhere (a
    // seek): what the device was playing fades out, and the new sound,
    // once the ring holds its target again, fades in. Only while neither
    // play() nor fill_device_buffer() runs (the device locked).
    void restart();

    // Frames of silence the device has played while it waited for sound.
    uint64_t silent_frames() const { return silent_.load(); }
    // Frames the device has taken from the ring since the start.
    uint64_t consumed_frames() const { return ring_.popped_total(); }

private:
    struct Span {
        uint64_t pos0, pos1;  // ring positions (pushed frames) it covers
        uint64_t t0, t1;      // and the virtual times they stand for
    };

    uint32_t rate_hz_;
    size_t device_buffer_;
    std::atomic<size_t> target_fill_;
    size_t target_step_;
    size_t max_target_fill_;
    int64_t max_debt_;

    AudioRing ring_;
    Resampler resampler_;
    std::vector<int16_t> scratch_;
    std::mutex spans_mutex_;  // the machine's thread adds, the window's reads
    std::deque<Span> spans_;
    bool fed_ = false;
    uint64_t last_fed_time_ = 0;

    // The device's last call, written by its thread and read by any as one
    // record (a sequence lock: odd while being written): the ring position
    // the listener heard then (one device buffer before what the device had
    // taken until then, which it still holds) and the wall time.
    std::atomic<uint32_t> call_sequence_{0};
    std::atomic<uint64_t> call_heard_pos_{0};
    std::atomic<uint64_t> call_taken_pos_{0};
    std::atomic<int64_t> call_time_ns_{0};

    // Device thread: the listener's gain and the fades.
    void apply_gain(int16_t* out, size_t frame_count);
    size_t fade_frames_;
    std::atomic<float> target_gain_{1.0f};
    float gain_ = 1.0f;
    std::atomic<bool> paused_{false};
    bool pause_faded_ = false;   // the fade into a pause is done
    std::atomic<uint32_t> pause_fade_sequence_{0};  // call_sequence_ after that call, else 0
    size_t fade_in_left_ = 0;    // frames still to fade in
    std::vector<int16_t> tail_;  // what a restart cut off, faded out, to play first

    std::atomic<bool> priming_{true};   // waiting for target_fill_ before playing
    std::atomic<bool> started_{false};  // something has been played
    std::atomic<int64_t> debt_{0};      // silence played since the start, to skip
    std::atomic<uint64_t> silent_{0};
};

}  // namespace sg::host
