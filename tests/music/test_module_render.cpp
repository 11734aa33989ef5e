// Offline rendering of a module through the player and the GF1 stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "module_builder.h"
#include "music/module_render.h"

namespace sg::test {
namespace {

using tools::render_module;
using tools::RenderedAudio;
using tools::RenderOptions;

double rms(const std::vector<int16_t>& frames, size_t first, size_t last) {
    double sum = 0;
    for (size_t i = first; i < last && i < frames.size(); ++i) sum += double(frames[i]) * frames[i];
    return std::sqrt(sum / double(std::max<size_t>(1, last - first)));
}

// A square wave at note 25 from row 0, silent from row 32, after `ballast`
// bytes of further samples: a song's worth of sample bytes takes the upload
// over a second, which must not reach the rendering.
ModuleBuilder square_song(uint32_t ballast) {
    ModuleBuilder b(2, 1);
    std::vector<uint8_t> square(64);
    for (size_t i = 0; i < square.size(); ++i) square[i] = i < 32 ? 0x60 : 0xA0;
    b.add_sample(square, 255, VOICE_MODE_LOOP, 0, 64);
    for (uint32_t left = ballast; left > 0;) {
        const uint32_t n = std::min<uint32_t>(left, 60'000);
        b.add_sample(std::vector<uint8_t>(n, 0x10), 255);
        left -= n;
    }
    b.put(0, 0, 0, 25, 1);
    b.effect(0, 32, 0, 0x0C, 0);
    return b;
}

TEST(RenderModule, OnceRoundTheOrderListFromTheFirstTickOn) {
    for (const uint32_t ballast : {0u, 240'000u}) {
        SCOPED_TRACE(ballast);
        const RenderedAudio a = render_module(square_song(ballast).bytes());
        EXPECT_TRUE(a.came_round);
        EXPECT_EQ(a.rate_hz, 44'100u);
        // 5 ticks before the first row, 64 rows of 6 ticks, at 20 ms a tick.
        EXPECT_NEAR(a.seconds(), (5 + 64 * 6) * 0.019997, 0.03);
        const double rate2 = 2.0 * a.rate_hz;
        EXPECT_LT(rms(a.frames, 0, size_t(0.08 * rate2)), 5.0);  // nothing before the first row
        EXPECT_GT(rms(a.frames, size_t(0.2 * rate2), size_t(3.0 * rate2)), 300.0);
        EXPECT_LT(rms(a.frames, size_t(5.0 * rate2), size_t(7.0 * rate2)), 5.0);
    }
}

TEST(RenderModule, FixedLengthStartsWithTheMusic) {
    RenderOptions o;
    o.seconds = 1.0;
    const RenderedAudio a = render_module(square_song(240'000).bytes(), o);
    EXPECT_EQ(a.frames.size(), 2u * 44'100u);
    EXPECT_GT(rms(a.frames, size_t(0.2 * 88'200), a.frames.size()), 300.0);
}

TEST(RenderModule, FixedLengthAndAZeroFilledModule) {
    const std::vector<uint8_t> zeros(0x1103 + 1 + 384, 0);
    RenderOptions o;
    o.seconds = 2.0;
    const RenderedAudio a = render_module(zeros, o);
    EXPECT_EQ(a.frames.size(), 2u * 88'200u);
    EXPECT_EQ(rms(a.frames, 0, a.frames.size()), 0.0);
    EXPECT_NEAR(double(a.ticks), 100.0, 1.0);
}

}  // namespace
}  // namespace sg::test
