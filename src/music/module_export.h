// Writes a Module as a standard tracker file, so that any tracker or player
// can open the songs: S3M by default (it keeps the per-sample rates and the
// per-channel pans exactly), XM as the second choice (rates as relative note
// and finetune; the initial pans go into the first row's volume column).
//
// The mapping of the effects follows the ProTracker-style correspondence of
// the two formats, with every parameter written explicitly (the trackers
// share effect memories between commands where this player does not). What
// a format cannot say exactly is listed in `approximations`.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "music/module.h"

namespace sg {

struct ExportedSong {
    std::vector<uint8_t> bytes;
    std::set<std::string> approximations;  // one line each, empty when exact
};

ExportedSong export_s3m(const ModuleImage& module, const std::string& title);
ExportedSong export_xm(const ModuleImage& module, const std::string& title);

// S3M's note byte (octave << 4 | semitone) for a note of this player, or 0xFF
// when the note lies outside octaves 0..7. Note 25 is octave 4's C.
uint8_t s3m_note(uint8_t note);

}  // namespace sg
