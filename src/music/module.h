// The song format: one `Module` holds a variant byte, 256 instrument records
// whose samples carry their GF1 DRAM place, the order list, the channel count
// and initial pans, every pattern as fixed 6-byte cells, and the sample bytes.
// The player reads it in place in the module area, field by field, through
// ModuleImage; the tools read a decoded copy through the same accessors.
//
// Layout (k = channel count, P = pattern count, little-endian throughout,
// 24-bit addresses as three bytes low first):
//   0000h          variant
//   0001h          256 InstrumentRecords of 16 bytes (instrument n at 1 + 16 (n - 1))
//   1001h          order list, 256 pattern numbers; the first FFh ends it
//   1101h          k - 1
//   1102h          P - 1
//   1103h          k initial pans (GF1 pan 0..15)
//   1103h + k      P patterns of 64 rows x k cells
//   then           the sample bytes of records 1..256 in record order
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "program/memory_map.h"
#include "pc/machine.h"

namespace sg {

// The playing module's header, order list and patterns sit in the module area
// (MODULE_AREA_PARAGRAPH, MODULE_AREA_BYTES); its sample bytes may run on into
// the work buffers until they are uploaded. music_command code 20h takes the
// area as MODULE_AREA_SEGMENT.

constexpr uint32_t MODULE_VARIANT = 0x0000;
constexpr uint32_t MODULE_INSTRUMENTS = 0x0001;
constexpr uint32_t MODULE_ORDER_LIST = 0x1001;
constexpr uint32_t MODULE_CHANNEL_COUNT = 0x1101;  // the count minus one
constexpr uint32_t MODULE_PATTERN_COUNT = 0x1102;  // the count minus one
constexpr uint32_t MODULE_INITIAL_PAN = 0x1103;

constexpr int INSTRUMENT_COUNT = 256;
constexpr uint32_t INSTRUMENT_RECORD_BYTES = 16;
constexpr int ORDER_LIST_ENTRIES = 256;
constexpr uint8_t ORDER_END = 0xFF;
constexpr uint32_t PATTERN_ROWS = 64;
constexpr uint32_t CELL_BYTES = 6;
constexpr uint32_t PATTERN_BYTES_PER_CHANNEL = PATTERN_ROWS * CELL_BYTES;  // 384
constexpr int MAX_CHANNELS = 32;  // the player's per-channel tables
constexpr int MAX_SAMPLE_BYTES = 65'535;

// The variant byte's values the player tells apart; every other value behaves
// like VARIANT_DEFAULT.
constexpr uint8_t VARIANT_RATE_OFFSET = 2;  // c2_rate is a signed frequency-control correction
constexpr uint8_t VARIANT_SPEED_32 = 3;     // F20 sets speed 32
constexpr uint8_t VARIANT_256_OFFSET = 4;   // sample offsets in 256 bytes, F20 is a tempo
constexpr uint8_t VARIANT_DEFAULT = 0;

// InstrumentRecord field offsets.
constexpr uint32_t INSTRUMENT_LOOP_START = 0;    // 24 bits, from the sample's first byte
constexpr uint32_t INSTRUMENT_LOOP_END = 3;      // 24 bits, the sample a loop wraps at
constexpr uint32_t INSTRUMENT_SAMPLE_START = 6;  // 24 bits, DRAM address of the first byte
constexpr uint32_t INSTRUMENT_SAMPLE_END = 9;    // 24 bits, DRAM address past the last byte
constexpr uint32_t INSTRUMENT_DEFAULT_VOLUME = 12;
constexpr uint32_t INSTRUMENT_VOICE_MODE = 13;   // GF1 voice control byte
constexpr uint32_t INSTRUMENT_C2_RATE = 14;      // 16 bits
static_assert(INSTRUMENT_C2_RATE + 2 == INSTRUMENT_RECORD_BYTES);

constexpr uint8_t VOICE_MODE_ONCE = 0x00;
constexpr uint8_t VOICE_MODE_LOOP = 0x08;
constexpr uint8_t VOICE_MODE_BIDIRECTIONAL = 0x10;  // plays once in this player
constexpr uint16_t NEUTRAL_C2_RATE = 8363;
constexpr int REFERENCE_NOTE = 25;  // plays a sample at about its c2_rate

struct InstrumentRecord {
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;
    uint32_t sample_start = 0;
    uint32_t sample_end = 0;
    uint8_t default_volume = 0;
    uint8_t voice_mode = 0;
    uint16_t c2_rate = 0;

    // The sample's length in bytes as the upload takes it (16 bits).
    uint16_t length() const { return uint16_t(sample_end - sample_start); }
};

// One pattern cell, byte for byte as stored (column B's command comes before
// column A's; column A's parameter before column B's).
struct PatternCell {
    uint8_t note;         // 0 none, 1..77 semitones, 25 the reference note
    uint8_t instrument;   // 0 none, else the record number
    uint8_t command_b;
    uint8_t command_a;
    uint8_t parameter_a;
    uint8_t parameter_b;
};
static_assert(sizeof(PatternCell) == CELL_BYTES);

// A read-only view of a module's bytes. Every read past the end of the view
// answers 0, so a damaged module can never make a reader leave its bytes: a
// cell past the end reads as an empty cell.
class ModuleImage {
public:
    ModuleImage() = default;
    explicit ModuleImage(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // The module area of a machine, at a real-mode segment (up to 128 KB, and
    // never past the end of plain conventional memory).
    static ModuleImage in_memory(pc::Machine& m, uint16_t segment);

    std::span<const uint8_t> bytes() const { return bytes_; }
    uint8_t byte(uint32_t offset) const { return offset < bytes_.size() ? bytes_[offset] : 0; }
    uint16_t word(uint32_t offset) const { return uint16_t(byte(offset) | (byte(offset + 1) << 8)); }
    uint32_t triple(uint32_t offset) const {
        return uint32_t(byte(offset)) | (uint32_t(byte(offset + 1)) << 8) |
               (uint32_t(byte(offset + 2)) << 16);
    }

    uint8_t variant() const { return byte(MODULE_VARIANT); }
    // Header byte + 1 formed in 8 bits, as the player forms it: a header byte
    // of FFh gives 0.
    uint8_t channel_count() const { return uint8_t(byte(MODULE_CHANNEL_COUNT) + 1); }
    uint8_t pattern_count() const { return uint8_t(byte(MODULE_PATTERN_COUNT) + 1); }
    uint8_t initial_pan(int channel) const { return byte(MODULE_INITIAL_PAN + uint32_t(channel)); }
    // Order entry i (0..255); entries past the list read as its end.
    uint8_t order(uint32_t i) const {
        return i < uint32_t(ORDER_LIST_ENTRIES) ? byte(MODULE_ORDER_LIST + i) : ORDER_END;
    }
    // The number of entries before the first FFh.
    int order_count() const;
    // Instrument n, 1..256.
    InstrumentRecord instrument(int n) const;

    uint32_t patterns_offset() const { return MODULE_INITIAL_PAN + channel_count(); }
    uint32_t pattern_bytes() const { return PATTERN_BYTES_PER_CHANNEL * channel_count(); }
    // The cell at a byte offset into pattern p ((row x k + channel) x 6).
    PatternCell cell_at(uint8_t pattern, uint32_t row_offset) const;
    PatternCell cell(uint8_t pattern, int row, int channel) const {
        return cell_at(pattern, (uint32_t(row) * channel_count() + uint32_t(channel)) * CELL_BYTES);
    }
    uint32_t sample_data_offset() const {
        return patterns_offset() + pattern_bytes() * pattern_count();
    }
    // What the layout gives: the header, the patterns and every sample.
    uint64_t layout_bytes() const;

private:
    std::span<const uint8_t> bytes_;
};

// The counts a reader can check a module by.
struct ModuleSummary {
    uint64_t file_bytes = 0;
    uint8_t variant = 0;
    int channel_count = 0;
    int pattern_count = 0;
    int order_entries = 0;
    std::vector<uint8_t> initial_pans;
    std::vector<int> records_with_sample;
    std::vector<int> records_blank_but_rate;  // all zero but c2_rate 8363
    uint32_t header_bytes = 0;                // header, orders and patterns
    uint64_t sample_bytes = 0;
    uint32_t longest_sample = 0;
    uint32_t highest_sample_end = 0;          // DRAM address past the highest sample
    int lowest_note = 0, highest_note = 0;    // 0 when no cell has a note
    std::vector<uint8_t> volumes;             // default volumes of the records with a sample
    std::vector<uint8_t> voice_modes;
    // Per column (0 = A, 1 = B): the commands used, the extended
    // sub-commands, whether every D has parameter 0, arpeggio parameters.
    struct Column {
        std::vector<uint8_t> commands;
        std::vector<uint8_t> extended;
        bool breaks_only_to_row_0 = true;
        std::vector<uint8_t> arpeggios;
    } columns[2];
    // The effects of the first row of the first entry, as (command, parameter).
    std::vector<std::pair<uint8_t, uint8_t>> first_row;
};
ModuleSummary module_summary(const ModuleImage& module);

// What a reader can check before playing: the limits of the format, each
// broken one as a line of text (empty when the module keeps them all).
std::vector<std::string> module_limit_violations(const ModuleImage& module);

}  // namespace sg
