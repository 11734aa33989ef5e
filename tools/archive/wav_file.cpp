#include "wav_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "music/byte_writer.h"

namespace sg::tools {

namespace {
constexpr uint32_t HEADER_BYTES = 44;
// The largest data size whose RIFF size still fits 32 bits: what a stream of
// unknown length says, and where longer files stop counting.
constexpr uint64_t LARGEST_SIZE = 0xFFFFFFFFu - 36;
// Writes go out in blocks of this size: few system calls for a long song.
constexpr size_t BUFFER_BYTES = 1 << 18;
}  // namespace

std::vector<uint8_t> wav_header(uint32_t rate_hz, uint16_t channels, uint64_t data_bytes) {
    ByteWriter w;
    w.tag("RIFF");
    w.u32(uint32_t(std::min(data_bytes, LARGEST_SIZE) + 36));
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
    w.u32(uint32_t(std::min(data_bytes, LARGEST_SIZE)));
    return std::move(w.bytes);
}

void WavFileWriter::take(const int16_t* frames, std::size_t frame_count, uint32_t rate_hz) {
    if (!header_written_) {
        buffer_ = wav_header(rate_hz, channels_, LARGEST_SIZE);
        buffer_.reserve(BUFFER_BYTES);
        header_written_ = true;
    }
    const size_t samples = frame_count * channels_;
    const size_t at = buffer_.size();
    buffer_.resize(at + 2 * samples);
    if constexpr (std::endian::native == std::endian::little) {
        if (samples) std::memcpy(buffer_.data() + at, frames, 2 * samples);
    } else {
        for (size_t i = 0; i < samples; ++i) {
            const auto v = uint16_t(frames[i]);
            buffer_[at + 2 * i] = uint8_t(v);
            buffer_[at + 2 * i + 1] = uint8_t(v >> 8);
        }
    }
    data_bytes_ += 2 * samples;
    if (buffer_.size() >= BUFFER_BYTES) flush();
}

bool WavFileWriter::flush() {
    const bool ok = out_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
}

bool WavFileWriter::finish(uint32_t rate_hz) {
    if (!header_written_) take(nullptr, 0, rate_hz);
    if (!flush()) return false;
    if (!out_.seekable()) return out_.error().empty();
    const std::vector<uint8_t> header = wav_header(0, channels_, data_bytes_);
    return out_.write_at(4, header.data() + 4, 4) && out_.write_at(HEADER_BYTES - 4, header.data() + 40, 4);
}

}  // namespace sg::tools
