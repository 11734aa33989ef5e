// Writes a song in the module form the player reads (music/module.h): the
// instrument records with their samples' GF1 DRAM places, the order list,
// channel count and pans, the 64-row patterns, and the sample bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "music/module.h"

namespace sg::content::songs {

struct Sample {
    std::string name;
    std::vector<int8_t> data;
    uint32_t loop_start = 0;  // relative to the first byte
    uint32_t loop_end = 0;    // the byte at which a looping voice wraps
    uint8_t default_volume = 255;
    uint8_t voice_mode = VOICE_MODE_ONCE;
    uint16_t c2_rate = NEUTRAL_C2_RATE;
};

// A cell of effect column B (our songs leave column A empty).
struct Cell {
    uint8_t note = 0;        // 0 none, 1..77
    uint8_t instrument = 0;  // 0 none, 1..255
    uint8_t command = 0;
    uint8_t param = 0;
};

struct Pattern {
    std::vector<Cell> cells;  // PATTERN_ROWS x channels, row-major
};

struct ModuleLayout {
    uint8_t variant = 4;
    std::vector<uint8_t> pans;             // one per channel, 0..15
    std::vector<Sample> samples;           // records 1..n
    uint32_t rate_only_records_up_to = 0;  // records n+1..this: zero but c2_rate 8363
    std::vector<Pattern> patterns;
    std::vector<uint8_t> orders;
};

// DRAM address of each sample: record order from 0, each start two past the
// previous sample's end (the upload copies a sample's last byte to its end
// address, and one spare byte follows that copy).
std::vector<uint32_t> dram_starts(const std::vector<Sample>& samples);

// The module's bytes. Throws std::invalid_argument on a layout the player
// cannot read (sizes, counts, loop points, notes out of range).
std::vector<uint8_t> write_module(const ModuleLayout& layout);


}  // namespace sg::content::songs
