// A 16-bit stereo PCM WAV file, written as the sound arrives; the sizes in
// its header are filled in when it is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace sg::host {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates the file with a provisional header. Returns an empty string on
    // success, else what went wrong.
    std::string open(const std::string& path, uint32_t rate_hz);
    // Appends interleaved stereo frames.
    void write(const int16_t* frames, size_t frame_count);
    // Fills in the header and closes the file; returns what went wrong, if
    // anything did since open().
    std::string close();

    uint64_t frames_written() const { return frames_; }

private:
    std::FILE* file_ = nullptr;
    uint32_t rate_hz_ = 0;
    uint64_t frames_ = 0;
    std::string error_;
};

// The 44-byte header of a 16-bit stereo PCM WAV file holding `frame_count`
// frames (sizes saturate at the format's 32-bit limit).
std::string wav_header(uint32_t rate_hz, uint64_t frame_count);

}  // namespace sg::host
