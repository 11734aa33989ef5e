// A Module as a tracker holds it, the model the S3M and XM writers share:
// the patterns as tracker cells (note, instrument, volume column, one effect)
// with the order list mapped onto them, and the instrument records' samples,
// rates and loops in the trackers' terms.
//
// The mapping of the effects follows the ProTracker-style correspondence of
// the two formats, with every parameter written explicitly (the trackers
// share effect memories between commands where this player does not). What
// a format cannot say exactly is collected as notes, one line each.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "music/module.h"

namespace sg::tools {

// A song written as a tracker file.
struct ExportedSong {
    std::vector<uint8_t> bytes;
    std::set<std::string> approximations;  // one line each, empty when exact
};

enum class TrackerFormat { s3m, xm };

// One cell as a tracker row holds it. `note` keeps this player's numbering
// (0 = none); the effect is already in the format's own numbering.
struct TrackerCell {
    uint8_t note = 0;
    uint8_t instrument = 0;
    int volume = -1;  // 0..64
    int pan = -1;     // XM only: a pan in the volume column, 0..15
    bool has_effect = false;
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

// The module's patterns as tracker cells, with the order list mapped onto
// them: entries naming a pattern the module does not hold get one extra
// empty pattern. The cells are translated in playing order, so the tone
// portamento memory is carried as the song plays.
struct TrackerSong {
    int channels = 0;
    std::vector<uint8_t> orders;
    std::vector<std::vector<TrackerCell>> patterns;  // 64 x channels each
    int instruments = 0;                             // records 1..instruments exported
};

TrackerSong tracker_song(const ModuleImage& module, TrackerFormat format, std::set<std::string>& notes);

// The sample bytes of records 1..256 (index 0 empty), found as the upload
// finds them.
std::vector<std::vector<uint8_t>> sample_bytes(const ModuleImage& module);

// This player's volume 0..255 on the trackers' 0..64 scale (exact for
// multiples of 4).
int tracker_volume(int volume);

// Whether a record's loop can be written: a looping record whose loop lies
// inside its `length` bytes. Other loops are noted and left out. A written
// loop plays [loop_start, loop_end), as the card does.
bool exported_loop(const InstrumentRecord& record, uint32_t length, std::set<std::string>& notes);

// A record's rate for a tracker. Variant 2 keeps a frequency correction
// instead of a rate: it is written as the rate that gives the same pitch at
// note 25.
uint32_t exported_rate(const ModuleImage& module, const InstrumentRecord& record);

}  // namespace sg::tools
