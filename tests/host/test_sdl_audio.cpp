// The sound device through SDL's disk driver, which writes what the device
// would play to a file at the device's pace: closing it mid-sound fades the
// sound out first instead of cutting the waveform (a click).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "host/sdl/sdl_audio.h"

namespace sg::host {
namespace {

namespace fs = std::filesystem;

constexpr double TONE_HZ = 440;
constexpr double TONE_AMPLITUDE = 16'000;

std::vector<int16_t> read_samples(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
    return samples;
}

TEST(SdlAudio, ClosingMidSoundFadesOutInsteadOfCutting) {
    const fs::path file = fs::temp_directory_path() / ("sandglass-disk-audio-" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "20", 1);  // ms a buffer, faster than real time
    uint32_t rate = 0;
    {
        SdlAudio audio;
        const std::string error = audio.open();
        if (!error.empty()) GTEST_SKIP() << "SDL's disk audio driver: " << error;
        AudioPlayback* playback = audio.playback();
        rate = playback->rate_hz();
        // Under a second of a tone starting at a zero crossing, so the only
        // large step the file can hold is a cut.
        std::vector<int16_t> tone(2 * size_t(rate) * 8 / 10);
        for (size_t i = 0; i < tone.size() / 2; ++i)
            tone[2 * i] = tone[2 * i + 1] =
                int16_t(std::lround(TONE_AMPLITUDE * std::sin(2 * M_PI * TONE_HZ * double(i) / rate)));
        playback->play(tone.data(), tone.size() / 2, rate, 0);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (playback->consumed_frames() < size_t(rate) / 5 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(playback->consumed_frames(), size_t(rate) / 5) << "the device never played";
    }
    unsetenv("SDL_AUDIODRIVER");
    const std::vector<int16_t> samples = read_samples(file);
    fs::remove(file);

    ASSERT_GT(samples.size(), size_t(rate) / 5);
    int loudest = 0, largest_step = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        loudest = std::max(loudest, std::abs(int(samples[i])));
        if (i >= 2) largest_step = std::max(largest_step, std::abs(samples[i] - samples[i - 2]));
    }
    EXPECT_GT(loudest, TONE_AMPLITUDE * 0.9) << "the tone was played";
    const double tone_step = TONE_AMPLITUDE * 2 * M_PI * TONE_HZ / rate;
    EXPECT_LT(largest_step, 2 * tone_step) << "the sound was cut, not faded";
    const size_t last_ms = 2 * size_t(rate) / 1000;
    for (size_t i = samples.size() - 5 * last_ms; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], 0) << "the device was closed before its last sound faded, at sample " << i;
}

}  // namespace
}  // namespace sg::host
