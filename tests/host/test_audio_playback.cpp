// The sound on its way to the device in a real-time run: priming, skipping
// after a stall, and which virtual time is being heard.
#include <gtest/gtest.h>

#include <chrono>

#include <vector>

#include "host/pacing/audio_playback.h"
#include "pc/machine.h"

namespace sg::host {
namespace {

constexpr uint64_t HZ = pc::PIT_INPUT_HZ;
constexpr uint32_t RATE = 48'000;
constexpr size_t DEVICE = 512;

// 5 ms blocks of the card at 48 kHz (no resampling), left = block number.
void feed(AudioPlayback& a, int first_block, int blocks) {
    for (int b = first_block; b < first_block + blocks; ++b) {
        const std::vector<int16_t> frames(2 * 240, int16_t(b));
        a.play(frames.data(), 240, RATE, uint64_t(b) * HZ / 200);
    }
}

std::vector<int16_t> pull(AudioPlayback& a, size_t frames) {
    std::vector<int16_t> out(2 * frames, -1);
    a.fill_device_buffer(out.data(), frames);
    return out;
}

TEST(AudioPlayback, TargetCoversOneDeviceBufferAndMore) {
    AudioPlayback small(RATE, 512);
    EXPECT_EQ(small.target_fill_frames(), RATE * 40 / 1000);
    AudioPlayback big(RATE, 4096);
    EXPECT_GE(big.target_fill_frames(), 4096u + RATE * 15 / 1000);
}

TEST(AudioPlayback, SilenceUntilTheRingHoldsItsTargetThenSoundInOrder) {
    AudioPlayback a(RATE, DEVICE);
    feed(a, 0, 4);  // 20 ms: below the 40 ms target
    auto out = pull(a, DEVICE);
    for (int16_t s : out) ASSERT_EQ(s, 0);
    EXPECT_EQ(a.silent_frames(), 0u);  // waiting at the start is not lateness
    feed(a, 4, 6);  // 50 ms in all
    out = pull(a, DEVICE);
    EXPECT_EQ(out[0], 0);         // block 0
    EXPECT_EQ(out[2 * 240], 1);   // block 1
    EXPECT_EQ(out[2 * 480], 2);
}

TEST(AudioPlayback, SoundMissedInAStallIsSkippedWhenTheMachineCatchesUp) {
    AudioPlayback a(RATE, DEVICE);
    feed(a, 0, 10);                // 2400 frames
    pull(a, 2400);                 // all played
    pull(a, 480);                  // 10 ms of silence: the machine is late
    EXPECT_EQ(a.silent_frames(), 480u);
    feed(a, 10, 12);               // blocks 10 and 11 stand for the missed 10 ms
    const auto out = pull(a, 240);
    EXPECT_EQ(out[0], 12);  // so they were dropped
}

TEST(AudioPlayback, ALongStallIsNotMadeUp) {
    AudioPlayback a(RATE, DEVICE);
    feed(a, 0, 10);
    pull(a, 2400);
    pull(a, RATE / 2);  // half a second of silence: beyond the 100 ms skip limit
    feed(a, 10, 10);
    const auto out = pull(a, 240);
    EXPECT_EQ(out[0], 10);  // nothing dropped
}

TEST(AudioPlayback, TheMomentHeardTrailsTheDeviceByABufferAndMovesOnWithTheClock) {
    using Clock = AudioPlayback::Clock;
    // Wall time as frames at the device's rate after a fixed start.
    const Clock::time_point start{};
    auto at = [&](uint64_t frames) {
        return start + std::chrono::nanoseconds(frames * 1'000'000'000 / RATE);
    };
    AudioPlayback a(RATE, DEVICE);
    std::vector<int16_t> out(2 * DEVICE);
    EXPECT_FALSE(a.heard_time(at(0)).has_value());
    feed(a, 0, 20);  // 0 .. 100 ms
    a.fill_device_buffer(out.data(), DEVICE, at(0));
    EXPECT_FALSE(a.heard_time(at(100)).has_value()) << "nothing had reached the device before its first call";
    a.fill_device_buffer(out.data(), DEVICE, at(DEVICE));
    a.fill_device_buffer(out.data(), DEVICE, at(2 * DEVICE));
    // At its third call the device had taken 1024 frames and holds the last
    // 512 of them, from frame 512 on; then the listener goes on at 48 kHz,
    // up to frame 1024, where the device plays silence until it calls again.
    struct Case {
        uint64_t wall_frames;
        uint64_t heard_frames;
    };
    for (const Case c : {Case{2 * DEVICE, 512}, Case{2 * DEVICE + 100, 612}, Case{3 * DEVICE - 1, 1023},
                         Case{3 * DEVICE, 1024}, Case{10 * DEVICE, 1024}, Case{0, 512}}) {
        const auto heard = a.heard_time(at(c.wall_frames));
        ASSERT_TRUE(heard.has_value()) << c.wall_frames;
        // (within two frames: the blocks' times and the clock are whole PIT clocks and nanoseconds)
        EXPECT_NEAR(double(*heard) / double(HZ), double(c.heard_frames) / RATE, 2.0 / RATE) << c.wall_frames;
    }
}

TEST(AudioPlayback, EachDropOutRaisesTheTargetUpToItsLimit) {
    AudioPlayback a(RATE, DEVICE);
    const size_t first = a.target_fill_frames();
    int block = 0;
    for (int dropouts = 1; dropouts <= 20; ++dropouts) {
        feed(a, block, 40);  // 200 ms: above any target
        block += 40;
        pull(a, 40 * 240 + 10);  // everything and 10 frames more
        const size_t want = std::min<size_t>(first + size_t(dropouts) * RATE / 100, RATE * 150 / 1000);
        EXPECT_EQ(a.target_fill_frames(), want) << dropouts;
    }
}

TEST(AudioPlayback, TheTargetStaysAMarginAboveTheLongestPresentation) {
    AudioPlayback a(RATE, DEVICE);
    const size_t first = a.target_fill_frames();
    a.note_stall(std::chrono::milliseconds(5));  // well inside the target: no change
    EXPECT_EQ(a.target_fill_frames(), first);
    a.note_stall(std::chrono::milliseconds(38));  // 38 ms and the 15 ms margin
    EXPECT_EQ(a.target_fill_frames(), size_t(RATE) * 53 / 1000);
    a.note_stall(std::chrono::milliseconds(20));  // a shorter one lowers nothing
    EXPECT_EQ(a.target_fill_frames(), size_t(RATE) * 53 / 1000);
    a.note_stall(std::chrono::seconds(2));  // capped
    EXPECT_EQ(a.target_fill_frames(), size_t(RATE) * 150 / 1000);
}

TEST(AudioPlayback, FeedingRecentlyIsJudgedInVirtualTime) {
    AudioPlayback a(RATE, DEVICE);
    EXPECT_FALSE(a.recently_fed(0));
    feed(a, 0, 2);  // up to 10 ms
    EXPECT_TRUE(a.recently_fed(HZ / 10));
    EXPECT_FALSE(a.recently_fed(HZ / 2));
}

}  // namespace
}  // namespace sg::host
