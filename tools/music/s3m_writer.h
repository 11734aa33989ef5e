// A Module as a Scream Tracker 3 module (S3M), the first choice for the
// songs: it keeps the per-sample rates and the per-channel pans exactly.
#pragma once

#include <cstdint>
#include <string>

#include "music/tracker_song.h"

namespace sg::tools {

ExportedSong export_s3m(const ModuleImage& module, const std::string& title);

// S3M's note byte (octave << 4 | semitone) for a note of this player, or 0xFF
// when the note lies outside octaves 0..7. Note 25 is octave 4's C.
uint8_t s3m_note(uint8_t note);

}  // namespace sg::tools
