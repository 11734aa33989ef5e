/*
 * Serializes a ModuleLayout into one byte vector: a fixed header, one pan byte per channel, the
 * pattern cells, then the raw sample data. write_module checks the counts first, because they set
 * the buffer size, and the remaining values as it writes them; a failed check throws and the
 * half-filled buffer is dropped. Sample start and end addresses come from dram_starts, so the
 * instrument records refer to sound card memory and not to offsets in the module.
 */
#include "content/songs/module_writer.h"

#include <cstddef>
#include <stdexcept>

namespace sg::content::songs {

namespace {

// Low byte first, and bits above 24 are dropped: 0x012345 is stored as 45 23 01.
void put_u24(std::vector<uint8_t>& m, uint32_t at, uint32_t v) {
    m[at] = static_cast<uint8_t>(v);
    m[at + 1] = static_cast<uint8_t>(v >> 8);
    m[at + 2] = static_cast<uint8_t>(v >> 16);
}

void put_u16(std::vector<uint8_t>& m, uint32_t at, uint16_t v) {
    m[at] = static_cast<uint8_t>(v);
    m[at + 1] = static_cast<uint8_t>(v >> 8);
}

void check(bool ok, const std::string& what) {
    if (!ok) throw std::invalid_argument("module: " + what);
}

}  // namespace

std::vector<uint32_t> dram_starts(const std::vector<Sample>& samples) {
    std::vector<uint32_t> starts;
    uint32_t next = 0;
    for (const Sample& s : samples) {
        starts.push_back(next);
        // Sizes 100, 0 and 50 give starts 0, 102 and 102: an empty sample takes no room and shares
        // the next one's start.
        if (!s.data.empty()) next += static_cast<uint32_t>(s.data.size()) + 2;
    }
    return starts;
}

std::vector<uint8_t> write_module(const ModuleLayout& layout) {
    const uint32_t k = static_cast<uint32_t>(layout.pans.size());
    const uint32_t p = static_cast<uint32_t>(layout.patterns.size());
    check(k >= 1 && k <= 32, "channel count");
    check(p >= 1 && p <= 255, "pattern count");
    // Strictly less than the list's size, so at least one ORDER_END stays behind the last order.
    check(!layout.orders.empty() && layout.orders.size() < uint32_t(ORDER_LIST_ENTRIES), "order list length");
    check(layout.samples.size() <= layout.rate_only_records_up_to || layout.rate_only_records_up_to == 0,
          "rate-only records");
    check(layout.rate_only_records_up_to <= uint32_t(INSTRUMENT_COUNT), "record count");

    const uint32_t header_bytes = MODULE_INITIAL_PAN + k + p * PATTERN_ROWS * k * CELL_BYTES;
    uint32_t sample_bytes = 0;
    for (const Sample& s : layout.samples) sample_bytes += static_cast<uint32_t>(s.data.size());
    std::vector<uint8_t> m(header_bytes + sample_bytes, 0);

    m[MODULE_VARIANT] = layout.variant;
    const std::vector<uint32_t> starts = dram_starts(layout.samples);
    uint32_t data_at = header_bytes;
    for (size_t i = 0; i < layout.samples.size(); ++i) {
        const Sample& s = layout.samples[i];
        const uint32_t len = static_cast<uint32_t>(s.data.size());
        check(len <= 65535, s.name + ": sample longer than 65,535 bytes");
        // loop_end has to name an existing byte, so a 100-byte sample allows 99 at most.
        if (s.voice_mode == VOICE_MODE_LOOP)
            check(s.loop_start < s.loop_end && s.loop_end < len, s.name + ": loop points");
        const uint32_t rec = MODULE_INSTRUMENTS + INSTRUMENT_RECORD_BYTES * static_cast<uint32_t>(i);
        put_u24(m, rec + INSTRUMENT_LOOP_START, s.loop_start);
        put_u24(m, rec + INSTRUMENT_LOOP_END, s.loop_end);
        put_u24(m, rec + INSTRUMENT_SAMPLE_START, starts[i]);
        put_u24(m, rec + INSTRUMENT_SAMPLE_END, starts[i] + len);
        m[rec + INSTRUMENT_DEFAULT_VOLUME] = s.default_volume;
        m[rec + INSTRUMENT_VOICE_MODE] = s.voice_mode;
        put_u16(m, rec + INSTRUMENT_C2_RATE, s.c2_rate);
        for (uint32_t j = 0; j < len; ++j) m[data_at + j] = static_cast<uint8_t>(s.data[j]);
        // The module packs samples without the two-byte gaps used in DRAM: behind a first sample
        // of 100 bytes, the second lies 100 bytes on here, but its record says 102.
        data_at += len;
    }
    for (uint32_t n = static_cast<uint32_t>(layout.samples.size()) + 1; n <= layout.rate_only_records_up_to; ++n)
        put_u16(m, MODULE_INSTRUMENTS + INSTRUMENT_RECORD_BYTES * (n - 1) + INSTRUMENT_C2_RATE, NEUTRAL_C2_RATE);

    for (uint32_t i = 0; i < uint32_t(ORDER_LIST_ENTRIES); ++i) m[MODULE_ORDER_LIST + i] = ORDER_END;
    for (size_t i = 0; i < layout.orders.size(); ++i) {
        check(layout.orders[i] < p, "order entry names a missing pattern");
        m[MODULE_ORDER_LIST + i] = layout.orders[i];
    }
    // Both counts are stored minus one, so 32 channels become 31.
    m[MODULE_CHANNEL_COUNT] = static_cast<uint8_t>(k - 1);
    m[MODULE_PATTERN_COUNT] = static_cast<uint8_t>(p - 1);
    for (uint32_t ch = 0; ch < k; ++ch) {
        check(layout.pans[ch] <= 15, "pan");
        m[MODULE_INITIAL_PAN + ch] = layout.pans[ch];
    }
    const uint32_t cells_at = MODULE_INITIAL_PAN + k;
    for (uint32_t pi = 0; pi < p; ++pi) {
        const Pattern& pat = layout.patterns[pi];
        check(pat.cells.size() == PATTERN_ROWS * k, "pattern size");
        for (uint32_t c = 0; c < PATTERN_ROWS * k; ++c) {
            const Cell& cell = pat.cells[c];
            check(cell.note <= 77, "note above 77");
            // Instrument 0 passes as "none"; a rate-only record is refused, since it has no sample
            // to play.
            check(cell.instrument <= layout.samples.size(), "instrument without a sample");
            // With 10 channels, row 2, channel 3 of pattern 1 is cell 640 + 23 = 663.
            const uint32_t at = cells_at + CELL_BYTES * (pi * PATTERN_ROWS * k + c);
            m[at + offsetof(PatternCell, note)] = cell.note;
            m[at + offsetof(PatternCell, instrument)] = cell.instrument;
            m[at + offsetof(PatternCell, command_b)] = cell.command;
            m[at + offsetof(PatternCell, parameter_b)] = cell.param;
        }
    }
    return m;
}

}  // namespace sg::content::songs
