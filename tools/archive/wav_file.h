// A 16-bit PCM WAV file (RIFF, WAVE, fmt, data) in memory.
#pragma once

#include <cstdint>
#include <vector>

namespace sg::tools {

// Interleaved samples of `channels` channels at `rate_hz`.
std::vector<uint8_t> wav_file(const std::vector<int16_t>& samples, uint32_t rate_hz, uint16_t channels);

}  // namespace sg::tools
