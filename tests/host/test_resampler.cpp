// The streaming linear-interpolation resampler.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/pacing/resampler.h"

namespace sg::host {
namespace {

// Interleaved stereo: left = v, right = -v.
std::vector<int16_t> stereo(const std::vector<int>& left) {
    std::vector<int16_t> out;
    for (int v : left) {
        out.push_back(int16_t(v));
        out.push_back(int16_t(-v));
    }
    return out;
}

std::vector<int> left_of(const std::vector<int16_t>& frames) {
    std::vector<int> out;
    for (size_t i = 0; i < frames.size(); i += 2) out.push_back(frames[i]);
    return out;
}

TEST(Resampler, EqualRatesPassEverySampleThrough) {
    Resampler r(44'100);
    std::vector<int16_t> in;
    for (int i = 0; i < 3000; ++i) {
        in.push_back(int16_t(i * 7 - 10000));
        in.push_back(int16_t(5000 - i * 3));
    }
    std::vector<int16_t> out;
    // In uneven blocks, as the card hands them over.
    size_t at = 0;
    for (size_t n : {1u, 220u, 221u, 7u, 1000u, 1551u}) {
        r.process(in.data() + at * 2, n, 44'100, out);
        at += n;
    }
    EXPECT_EQ(out, in);
}

TEST(Resampler, DoublingTheRateInterpolatesMidpoints) {
    Resampler r(2000);
    std::vector<int16_t> out;
    auto block = stereo({0, 100, 200});
    r.process(block.data(), 3, 1000, out);
    EXPECT_EQ(left_of(out), (std::vector<int>{0, 50, 100, 150, 200}));
    // The next block goes on from the last frame: 250 lies between 200 and 300.
    out.clear();
    block = stereo({300, 400});
    r.process(block.data(), 2, 1000, out);
    EXPECT_EQ(left_of(out), (std::vector<int>{250, 300, 350, 400}));
    for (size_t i = 0; i < out.size(); i += 2) EXPECT_EQ(out[i + 1], -out[i]);
}

TEST(Resampler, BlockSizesDoNotChangeTheOutput) {
    std::vector<int16_t> in;
    for (int i = 0; i < 5000; ++i) {
        const int16_t v = int16_t(std::lround(12000.0 * std::sin(i * 0.05)));
        in.push_back(v);
        in.push_back(int16_t(-v / 2));
    }
    Resampler whole(48'000), pieces(48'000);
    std::vector<int16_t> a, b;
    whole.process(in.data(), 5000, 19'293, a);
    for (size_t at = 0; at < 5000; at += 37)
        pieces.process(in.data() + at * 2, std::min<size_t>(37, 5000 - at), 19'293, b);
    EXPECT_EQ(a, b);
}

TEST(Resampler, LongRunsGiveTheExactFrameCount) {
    struct Case {
        uint32_t in_hz, out_hz;
    };
    for (const Case c : {Case{44'100, 48'000}, Case{19'293, 44'100}, Case{48'000, 44'100},
                         Case{22'050, 48'000}}) {
        Resampler r(c.out_hz);
        const std::vector<int16_t> block(2 * 441, 0);
        std::vector<int16_t> out;
        uint64_t in_frames = 0;
        for (int i = 0; i < 2000; ++i) {
            r.process(block.data(), 441, c.in_hz, out);
            in_frames += 441;
        }
        // Frames at output positions 0 .. (in_frames - 1) input frames.
        const uint64_t want = (in_frames - 1) * c.out_hz / c.in_hz + 1;
        EXPECT_EQ(out.size() / 2, want) << c.in_hz << " -> " << c.out_hz;
    }
}

TEST(Resampler, RateChangeKeepsTheSignalContinuous) {
    Resampler r(44'100);
    std::vector<int16_t> out;
    const auto level = stereo(std::vector<int>(500, 8000));
    r.process(level.data(), 500, 44'100, out);
    r.process(level.data(), 500, 19'293, out);
    r.process(level.data(), 500, 32'000, out);
    for (size_t i = 0; i < out.size(); i += 2) ASSERT_EQ(out[i], 8000) << i / 2;
}

TEST(Resampler, ResetStartsAfreshFromSilence) {
    Resampler r(2000);
    std::vector<int16_t> out;
    auto block = stereo({1000, 1000});
    r.process(block.data(), 2, 1000, out);
    r.reset();
    out.clear();
    block = stereo({400});
    r.process(block.data(), 1, 1000, out);
    EXPECT_EQ(left_of(out), (std::vector<int>{400}));
}

}  // namespace
}  // namespace sg::host
