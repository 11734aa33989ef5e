// A single-producer, single-consumer ring of stereo 16-bit frames between the
// machine's thread (which pushes the card's sound) and the sound device's
// callback (which pops it). Positions only grow; their difference is the
// fill, so neither side ever takes a lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sg::host {

class AudioRing {
public:
    // `capacity_frames` is rounded up to a power of two.
    explicit AudioRing(size_t capacity_frames) {
        size_t c = 1;
        while (c < capacity_frames) c <<= 1;
        mask_ = c - 1;
        samples_.assign(c * 2, 0);
    }

    size_t capacity() const { return mask_ + 1; }
    size_t fill() const { return size_t(written_.load(std::memory_order_acquire) -
                                        read_.load(std::memory_order_acquire)); }

    // Producer: copies up to frame_count frames in; returns how many fitted.
    size_t push(const int16_t* frames, size_t frame_count) {
        const uint64_t w = written_.load(std::memory_order_relaxed);
        const uint64_t r = read_.load(std::memory_order_acquire);
        const size_t n = std::min(frame_count, capacity() - size_t(w - r));
        copy_in(frames, n, w);
        written_.store(w + n, std::memory_order_release);
        return n;
    }

    // Consumer: copies up to frame_count frames out; returns how many there were.
    size_t pop(int16_t* frames, size_t frame_count) {
        const uint64_t r = read_.load(std::memory_order_relaxed);
        const uint64_t w = written_.load(std::memory_order_acquire);
        const size_t n = std::min(frame_count, size_t(w - r));
        copy_out(frames, n, r);
        read_.store(r + n, std::memory_order_release);
        return n;
    }

    // Frames popped since the start.
    uint64_t popped_total() const { return read_.load(std::memory_order_acquire); }
    // Frames pushed since the start.
    uint64_t pushed_total() const { return written_.load(std::memory_order_acquire); }

private:
    // Calls f(ring_offset_frames, user_offset_frames, run_frames) for the one
    // or two runs that n frames from position `at` take in the ring.
    template <typename F>
    void for_runs(size_t n, uint64_t at, F f) {
        size_t done = 0;
        while (done < n) {
            const size_t pos = size_t(at + done) & mask_;
            const size_t run = std::min(n - done, capacity() - pos);
            f(pos, done, run);
            done += run;
        }
    }
    void copy_in(const int16_t* frames, size_t n, uint64_t at) {
        for_runs(n, at, [&](size_t pos, size_t done, size_t run) {
            std::memcpy(samples_.data() + pos * 2, frames + done * 2, run * 2 * sizeof(int16_t));
        });
    }
    void copy_out(int16_t* frames, size_t n, uint64_t at) {
        for_runs(n, at, [&](size_t pos, size_t done, size_t run) {
            std::memcpy(frames + done * 2, samples_.data() + pos * 2, run * 2 * sizeof(int16_t));
        });
    }

    size_t mask_ = 0;
    std::vector<int16_t> samples_;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> read_{0};
};

}  // namespace sg::host
