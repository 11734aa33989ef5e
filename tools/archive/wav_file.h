// A 16-bit PCM WAV file (RIFF, WAVE, fmt, data) written as the frames come,
// to a cli::OutputFile. The header goes first with the largest sizes, the
// form readers take for a stream of unknown length; where the output can
// seek, the real sizes are put in once the last frame is written.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/output_file.h"
#include "music/module_render.h"

namespace sg::tools {

// The 44-byte header for `data_bytes` of samples; past the format's 32 bits
// the sizes stay at the largest (a RIFF size of 2^32 - 1).
std::vector<uint8_t> wav_header(uint32_t rate_hz, uint16_t channels, uint64_t data_bytes);

class WavFileWriter : public FrameSink {
public:
    WavFileWriter(cli::OutputFile& out, uint16_t channels) : out_(out), channels_(channels) {}
    // Appends frames of `channels` interleaved samples; the first call writes
    // the header at its rate.
    void take(const int16_t* frames, std::size_t frame_count, uint32_t rate_hz) override;
    // Writes what is left, with the header at `rate_hz` if no frame came, and
    // the sizes where the output can seek. False when any write failed
    // (the output's error() says why); the file is not committed here.
    bool finish(uint32_t rate_hz);

private:
    bool flush();

    cli::OutputFile& out_;
    uint16_t channels_;
    bool header_written_ = false;
    uint64_t data_bytes_ = 0;
    std::vector<uint8_t> buffer_;
};

}  // namespace sg::tools
