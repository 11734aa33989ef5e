#include "wav_file.h"

#include "music/byte_writer.h"

namespace sg::tools {

std::vector<uint8_t> wav_file(const std::vector<int16_t>& samples, uint32_t rate_hz, uint16_t channels) {
    ByteWriter w;
    w.bytes.reserve(44 + samples.size() * 2);
    const uint32_t data_bytes = uint32_t(samples.size() * 2);
    w.tag("RIFF");
    w.u32(36 + data_bytes);
    w.tag("WAVE");
    w.tag("fmt ");
    w.u32(16);
    w.u16(1);  // PCM
    w.u16(channels);
    w.u32(rate_hz);
    w.u32(rate_hz * channels * 2);
    w.u16(uint32_t(channels) * 2);
    w.u16(16);
    w.tag("data");
    w.u32(data_bytes);
    w.i16s(samples);
    return std::move(w.bytes);
}

}  // namespace sg::tools
