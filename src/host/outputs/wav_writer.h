// A 16-bit stereo PCM WAV file, written as the sound arrives through a
// cli::OutputFile (a temporary beside the target until commit(); a pipe,
// a device or "-" written directly). The header goes first with the largest
// sizes, the form readers take for a stream of unknown length; where the
// output can seek, close() puts in the real sizes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/output_file.h"

namespace sg::host {

class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates the output with the streaming header. Returns an empty string
    // on success, else what went wrong.
    std::string open(const std::string& path, uint32_t rate_hz);
    // Appends interleaved stereo frames; nothing more once a write failed.
    void write(const int16_t* frames, size_t frame_count);
    // False from the first failed write on: the run should stop there.
    bool ok() const { return file_ && file_->error().empty(); }
    // Writes what is buffered and the header's sizes; returns what went
    // wrong, if anything did since open(). The file is not yet in place.
    std::string close();
    // Puts the closed file in place; returns what went wrong.
    std::string commit();
    uint64_t frames_written() const { return frames_; }
    // The file the output stands for, to tell outputs that are one file.
    const cli::OutputFile* file() const { return file_.get(); }

private:
    bool flush();

    std::unique_ptr<cli::OutputFile> file_;
    std::vector<uint8_t> buffer_;
    uint32_t rate_hz_ = 0;
    uint64_t frames_ = 0;
};

// The 44-byte header of a 16-bit stereo PCM WAV file holding `frame_count`
// frames (sizes saturate at the format's 32-bit limit).
std::string wav_header(uint32_t rate_hz, uint64_t frame_count);

}  // namespace sg::host
