/*
 * Streams samples to disk behind a header whose sizes are not known until the end. Opening writes
 * a header for zero frames, each write appends and counts frames, and closing goes back to
 * overwrite the header from that count. The first error is kept, stops further writes and is
 * returned on closing.
 */
#include "host/outputs/wav_writer.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace sg::host {

namespace {

constexpr uint32_t CHANNELS = 2;
constexpr uint32_t BYTES_PER_FRAME = CHANNELS * 2;
// The RIFF size field holds the data size plus 36 header bytes, and that sum must fit in 32 bits.
constexpr uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - 36;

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
    // For 1,000 frames, data is 4,000 bytes and the RIFF size 4,036.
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

WavWriter::~WavWriter() {
    if (file_) close();
}

std::string WavWriter::open(const std::string& path, uint32_t rate_hz) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return std::strerror(errno);
    rate_hz_ = rate_hz;
    frames_ = 0;
    error_.clear();
    // Reserves the header's 44 bytes, so that the final one, equally long, replaces it without
    // touching samples.
    const std::string header = wav_header(rate_hz_, 0);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size())
        error_ = std::strerror(errno);
    return error_;
}

void WavWriter::write(const int16_t* frames, size_t frame_count) {
    if (!file_ || !error_.empty() || frame_count == 0) return;
    // Little-endian on disk whatever the host's order.
    std::vector<uint8_t> bytes(frame_count * BYTES_PER_FRAME);
    for (size_t i = 0; i < frame_count * CHANNELS; ++i) {
        // The unsigned copy makes the shift well defined: -2 becomes 0xFFFE, stored as FE FF.
        const uint16_t v = uint16_t(frames[i]);
        bytes[2 * i] = uint8_t(v & 0xFF);
        bytes[2 * i + 1] = uint8_t(v >> 8);
    }
    // A short write leaves the frame count unchanged, even if part of the block reached the disk.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        error_ = std::strerror(errno);
        return;
    }
    frames_ += frame_count;
}

std::string WavWriter::close() {
    if (!file_) return error_;
    const std::string header = wav_header(rate_hz_, frames_);
    // After an earlier error the header is left as it was, but the file is still closed below.
    if (error_.empty()) {
        if (std::fseek(file_, 0, SEEK_SET) != 0 ||
            std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
            std::fflush(file_) != 0)
            error_ = std::strerror(errno);
    }
    if (std::fclose(file_) != 0 && error_.empty()) error_ = std::strerror(errno);
    file_ = nullptr;
    return error_;
}

}  // namespace sg::host
