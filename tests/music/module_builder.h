// Small hand-made modules for the music tests: a builder for the byte layout
// and a fixture that puts the module into a machine's module area and steps
// the sequencer tick by tick without the timer.
#pragma once

#include "support/quiet_machine.h"

#include <cstdint>
#include <vector>

#include "music/module.h"
#include "music/player.h"
#include "music/sequencer.h"
#include "music/tables.h"
#include "pc/machine.h"

namespace sg::test {

struct ModuleBuilder {
    uint8_t variant = VARIANT_256_OFFSET;
    int channels = 4;
    int patterns = 1;
    std::vector<uint8_t> orders{0};
    std::vector<uint8_t> pans;                      // defaults to 7 each
    std::vector<InstrumentRecord> instruments;      // records 1.. in order
    std::vector<std::vector<uint8_t>> samples;      // bytes of records 1.. in order
    std::vector<PatternCell> cells;                 // patterns x 64 x channels

    ModuleBuilder(int channel_count, int pattern_count) : channels(channel_count), patterns(pattern_count) {
        cells.assign(size_t(patterns) * PATTERN_ROWS * size_t(channels), PatternCell{});
    }
    PatternCell& cell(int pattern, int row, int channel) {
        return cells[(size_t(pattern) * PATTERN_ROWS + size_t(row)) * size_t(channels) + size_t(channel)];
    }
    // Column B, the column the stored songs use.
    void put(int pattern, int row, int channel, uint8_t note, uint8_t instrument, uint8_t command = 0,
             uint8_t parameter = 0) {
        PatternCell& c = cell(pattern, row, channel);
        c.note = note;
        c.instrument = instrument;
        c.command_b = command;
        c.parameter_b = parameter;
    }
    void effect(int pattern, int row, int channel, uint8_t command, uint8_t parameter) {
        PatternCell& c = cell(pattern, row, channel);
        c.command_b = command;
        c.parameter_b = parameter;
    }
    void effect_a(int pattern, int row, int channel, uint8_t command, uint8_t parameter) {
        PatternCell& c = cell(pattern, row, channel);
        c.command_a = command;
        c.parameter_a = parameter;
    }
    // Adds a sample laid out in DRAM after the previous one (one spare byte
    // between them, as the stored songs have it).
    int add_sample(std::vector<uint8_t> bytes, uint8_t volume, uint8_t voice_mode = VOICE_MODE_ONCE,
                   uint32_t loop_start = 0, uint32_t loop_end = 0, uint16_t c2_rate = NEUTRAL_C2_RATE) {
        uint32_t start = 0;
        for (const InstrumentRecord& r : instruments)
            if (r.sample_end > r.sample_start) start = r.sample_end + 2;
        InstrumentRecord r;
        r.sample_start = start;
        r.sample_end = start + uint32_t(bytes.size());
        r.loop_start = loop_start;
        r.loop_end = loop_end;
        r.default_volume = volume;
        r.voice_mode = voice_mode;
        r.c2_rate = c2_rate;
        instruments.push_back(r);
        samples.push_back(std::move(bytes));
        return int(instruments.size());
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(MODULE_INITIAL_PAN, 0);
        out[MODULE_VARIANT] = variant;
        for (int n = 0; n < INSTRUMENT_COUNT; ++n) {
            InstrumentRecord r;
            if (size_t(n) < instruments.size()) r = instruments[size_t(n)];
            const uint32_t at = MODULE_INSTRUMENTS + INSTRUMENT_RECORD_BYTES * uint32_t(n);
            auto put3 = [&](uint32_t off, uint32_t v) {
                out[at + off] = uint8_t(v);
                out[at + off + 1] = uint8_t(v >> 8);
                out[at + off + 2] = uint8_t(v >> 16);
            };
            put3(INSTRUMENT_LOOP_START, r.loop_start);
            put3(INSTRUMENT_LOOP_END, r.loop_end);
            put3(INSTRUMENT_SAMPLE_START, r.sample_start);
            put3(INSTRUMENT_SAMPLE_END, r.sample_end);
            out[at + INSTRUMENT_DEFAULT_VOLUME] = r.default_volume;
            out[at + INSTRUMENT_VOICE_MODE] = r.voice_mode;
            out[at + INSTRUMENT_C2_RATE] = uint8_t(r.c2_rate);
            out[at + INSTRUMENT_C2_RATE + 1] = uint8_t(r.c2_rate >> 8);
        }
        for (int i = 0; i < ORDER_LIST_ENTRIES; ++i)
            out[MODULE_ORDER_LIST + uint32_t(i)] = size_t(i) < orders.size() ? orders[size_t(i)] : ORDER_END;
        out[MODULE_CHANNEL_COUNT] = uint8_t(channels - 1);
        out[MODULE_PATTERN_COUNT] = uint8_t(patterns - 1);
        for (int ch = 0; ch < channels; ++ch) out.push_back(size_t(ch) < pans.size() ? pans[size_t(ch)] : 7);
        for (const PatternCell& c : cells) {
            out.push_back(c.note);
            out.push_back(c.instrument);
            out.push_back(c.command_b);
            out.push_back(c.command_a);
            out.push_back(c.parameter_a);
            out.push_back(c.parameter_b);
        }
        for (const auto& s : samples) out.insert(out.end(), s.begin(), s.end());
        return out;
    }
};


inline void place_module(pc::Machine& m, const std::vector<uint8_t>& bytes) {
    const uint32_t at = pc::Machine::paragraph_linear(MODULE_AREA_PARAGRAPH);
    for (size_t i = 0; i < bytes.size(); ++i) m.write8(at + uint32_t(i), bytes[i]);
}

// The sequencer alone, as music_start leaves it before the first tick
// (order entry 0, the first row read on the sixth step).
struct SequencerFixture {
    pc::Machine m{::sg::test_support::quiet_machine()};
    ModulePlayer p;

    explicit SequencerFixture(const ModuleBuilder& b) {
        place_module(m, b.bytes());
        const ModuleImage image = ModuleImage::in_memory(m, MODULE_AREA_SEGMENT);
        p.module_segment = MODULE_AREA_SEGMENT;
        p.channel_count = image.channel_count();
        p.pattern_count = image.pattern_count();
        build_note_freq_table(p.note_freq_table, p.period_numerator);
        next_order(m, p);
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) sequencer_step(m, p);
    }
    // Steps until the first row has just been read.
    void to_first_row() { step(p.row_countdown); }
    const ChannelState& ch(int c) const { return p.channels[size_t(c)]; }
    uint32_t freq(int note) const { return p.note_freq_table[size_t(note)]; }
    uint32_t freq_of_period(uint16_t period) const { return p.period_numerator / period; }
    int row() const { return p.row_offset / int(CELL_BYTES) / p.channel_count; }
};

}  // namespace sg::test
