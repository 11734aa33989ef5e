#include "wav_file.h"

namespace sg::tools {

std::vector<uint8_t> wav_file(const std::vector<int16_t>& samples, uint32_t rate_hz, uint16_t channels) {
    std::vector<uint8_t> out;
    out.reserve(44 + samples.size() * 2);
    const auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    const auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(t[i]));
    };
    const uint32_t data_bytes = uint32_t(samples.size() * 2);
    tag("RIFF");
    u32(36 + data_bytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(channels);
    u32(rate_hz);
    u32(rate_hz * channels * 2);
    u16(uint32_t(channels) * 2);
    u16(16);
    tag("data");
    u32(data_bytes);
    // Little-endian samples, whatever the host's byte order.
    const std::size_t at = out.size();
    out.resize(at + samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto v = uint16_t(samples[i]);
        out[at + 2 * i] = uint8_t(v);
        out[at + 2 * i + 1] = uint8_t(v >> 8);
    }
    return out;
}

}  // namespace sg::tools
