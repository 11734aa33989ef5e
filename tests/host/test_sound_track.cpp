// The 44,100 Hz sound track in step with virtual time.
#include <gtest/gtest.h>

#include <vector>

#include "host/outputs/sound_track.h"
#include "pc/machine.h"

namespace sg::host {
namespace {

constexpr uint64_t HZ = pc::PIT_INPUT_HZ;

struct Capture {
    std::vector<int16_t> frames;
    SoundTrack track{[this](const int16_t* f, size_t n) { frames.insert(frames.end(), f, f + 2 * n); }};
    size_t count() const { return frames.size() / 2; }
};

std::vector<int16_t> level(size_t n, int16_t v) { return std::vector<int16_t>(2 * n, v); }

TEST(SoundTrack, BlocksInStepPassThroughAtTheTrackRate) {
    Capture c;
    const auto a = level(441, 7);
    for (int i = 0; i < 10; ++i) c.track.play(a.data(), 441, 44'100, uint64_t(i) * HZ / 100);
    EXPECT_EQ(c.count(), 4410u);
    for (int16_t s : c.frames) ASSERT_EQ(s, 7);
}

TEST(SoundTrack, AGapIsFilledWithSilenceAtTheBlocksOwnTime) {
    Capture c;
    const auto a = level(441, 9);
    c.track.play(a.data(), 441, 44'100, 0);
    c.track.play(a.data(), 441, 44'100, HZ / 2);  // 0.49 s later than the track's end
    ASSERT_EQ(c.count(), 22'050u + 441u);
    EXPECT_EQ(c.frames[2 * 440], 9);
    EXPECT_EQ(c.frames[2 * 441], 0);
    EXPECT_EQ(c.frames[2 * 22'049], 0);
    EXPECT_EQ(c.frames[2 * 22'050], 9);
}

TEST(SoundTrack, ABlockThatWouldRunAheadIsCutToItsTime) {
    Capture c;
    const auto a = level(4410, 3);
    c.track.play(a.data(), 4410, 44'100, 0);   // 0 .. 0.1 s
    const auto b = level(4410, 5);
    c.track.play(b.data(), 4410, 44'100, 0);   // claims 0 .. 0.1 s again
    EXPECT_EQ(c.count(), 4410u);
    const auto d = level(441, 6);
    c.track.play(d.data(), 441, 44'100, HZ / 20);  // 0.05 .. 0.06 s: all of it is past
    EXPECT_EQ(c.count(), 4410u);
}

TEST(SoundTrack, SmallDriftIsToleratedWithoutClicks) {
    // A card a little off its nominal rate: no silence is ever inserted.
    Capture c;
    const auto a = level(220, 4);
    for (uint64_t t = 0; t < HZ; t += pc::HOST_TICK_PIT_CLOCKS) c.track.play(a.data(), 220, 44'100, t);
    for (int16_t s : c.frames) ASSERT_EQ(s, 4);
}

TEST(SoundTrack, CatchUpFillsOnlyARealGap) {
    Capture c;
    c.track.catch_up(HZ / 100);  // 10 ms behind: within tolerance
    EXPECT_EQ(c.count(), 0u);
    c.track.catch_up(HZ);  // a second without any block
    EXPECT_EQ(c.count(), 44'100u);
}

TEST(SoundTrack, LimitAndPadding) {
    Capture c;
    c.track.set_limit(1000);
    const auto a = level(800, 1);
    c.track.play(a.data(), 800, 44'100, 0);
    c.track.play(a.data(), 800, 44'100, track_frame_at(0) + 800 * HZ / 44'100);
    EXPECT_EQ(c.count(), 1000u);
    c.track.pad_to(5000);
    EXPECT_EQ(c.count(), 1000u);
    Capture d;
    d.track.pad_to(123);
    EXPECT_EQ(d.count(), 123u);
    for (int16_t s : d.frames) EXPECT_EQ(s, 0);
}

TEST(SoundTrack, OtherRatesAreResampled) {
    Capture c;
    const auto a = level(19'293, 2000);  // one second at 32 voices' rate
    c.track.play(a.data(), 19'293, 19'293, 0);
    EXPECT_NEAR(double(c.count()), 44'100.0, 3.0);
    // A level stays a level (after the first frame, which starts from silence
    // only when the stream starts mid-level: here it starts on the level).
    for (int16_t s : c.frames) ASSERT_EQ(s, 2000);
}

}  // namespace
}  // namespace sg::host
