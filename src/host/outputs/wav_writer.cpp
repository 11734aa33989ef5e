#include "host/outputs/wav_writer.h"

#include <vector>

namespace sg::host {

namespace {

constexpr uint32_t CHANNELS = 2;
constexpr uint32_t BYTES_PER_FRAME = CHANNELS * 2;
constexpr uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - 36;
// A header for this many frames gives the largest sizes: a stream's.
constexpr uint64_t STREAM_FRAMES = MAX_DATA_BYTES / BYTES_PER_FRAME + 1;
// The sound goes out in blocks of this size (a few seconds of it).
constexpr size_t WRITE_BLOCK_BYTES = 1 << 20;

void put16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}

void put32(std::string& s, uint32_t v) {
    put16(s, uint16_t(v & 0xFFFF));
    put16(s, uint16_t(v >> 16));
}

}  // namespace

std::string wav_header(uint32_t rate_hz, uint64_t frame_count) {
    uint64_t data = frame_count * BYTES_PER_FRAME;
    if (data > MAX_DATA_BYTES) data = MAX_DATA_BYTES;
    std::string h;
    h += "RIFF";
    put32(h, uint32_t(36 + data));
    h += "WAVE";
    h += "fmt ";
    put32(h, 16);  // PCM format chunk
    put16(h, 1);   // WAVE_FORMAT_PCM
    put16(h, uint16_t(CHANNELS));
    put32(h, rate_hz);
    put32(h, rate_hz * BYTES_PER_FRAME);  // bytes per second
    put16(h, uint16_t(BYTES_PER_FRAME));  // block align
    put16(h, 16);                         // bits per sample
    h += "data";
    put32(h, uint32_t(data));
    return h;
}

std::string WavWriter::open(const std::string& path, uint32_t rate_hz) {
    std::string error;
    file_ = cli::OutputFile::open(path, error);
    if (!file_) return error;
    rate_hz_ = rate_hz;
    frames_ = 0;
    buffer_.reserve(WRITE_BLOCK_BYTES);
    const std::string header = wav_header(rate_hz_, STREAM_FRAMES);
    if (!file_->write(header.data(), header.size())) return file_->error();
    return {};
}

bool WavWriter::flush() {
    const bool written = file_->write(buffer_.data(), buffer_.size());
    buffer_.clear();
    return written;
}

void WavWriter::write(const int16_t* frames, size_t frame_count) {
    if (!ok() || frame_count == 0) return;
    // Little-endian on disk whatever the host's order.
    const size_t at = buffer_.size();
    buffer_.resize(at + frame_count * BYTES_PER_FRAME);
    for (size_t i = 0; i < frame_count * CHANNELS; ++i) {
        const uint16_t v = uint16_t(frames[i]);
        buffer_[at + 2 * i] = uint8_t(v & 0xFF);
        buffer_[at + 2 * i + 1] = uint8_t(v >> 8);
    }
    frames_ += frame_count;
    if (buffer_.size() >= WRITE_BLOCK_BYTES) flush();
}

std::string WavWriter::close() {
    if (!file_) return {};
    if (!flush()) return file_->error();
    if (file_->seekable()) {
        const std::string header = wav_header(rate_hz_, frames_);
        file_->write_at(0, header.data(), header.size());
    }
    return file_->error();
}

std::string WavWriter::commit() {
    if (!file_) return {};
    if (!file_->commit()) return file_->error();
    return {};
}

}  // namespace sg::host
