#include "music/module.h"

#include <algorithm>
#include <cstdio>

#include "music/tables.h"

namespace sg {

ModuleImage ModuleImage::in_memory(pc::Machine& m, uint16_t segment) {
    const uint32_t linear = uint32_t(segment) * 16u;
    if (linear >= pc::VIDEO_FIRST) return ModuleImage();
    const uint32_t bytes = std::min(MODULE_AREA_BYTES, pc::VIDEO_FIRST - linear);
    return ModuleImage(m.ram(linear, bytes));
}

int ModuleImage::order_count() const {
    int n = 0;
    while (n < ORDER_LIST_ENTRIES && order(uint32_t(n)) != ORDER_END) ++n;
    return n;
}

InstrumentRecord ModuleImage::instrument(int n) const {
    const uint32_t at = MODULE_INSTRUMENTS + INSTRUMENT_RECORD_BYTES * uint32_t((n - 1) & 0xFF);
    InstrumentRecord r;
    r.loop_start = triple(at + INSTRUMENT_LOOP_START);
    r.loop_end = triple(at + INSTRUMENT_LOOP_END);
    r.sample_start = triple(at + INSTRUMENT_SAMPLE_START);
    r.sample_end = triple(at + INSTRUMENT_SAMPLE_END);
    r.default_volume = byte(at + INSTRUMENT_DEFAULT_VOLUME);
    r.voice_mode = byte(at + INSTRUMENT_VOICE_MODE);
    r.c2_rate = word(at + INSTRUMENT_C2_RATE);
    return r;
}

PatternCell ModuleImage::cell_at(uint8_t pattern, uint32_t row_offset) const {
    // A pattern the module does not hold plays as empty rows.
    if (pattern >= pattern_count()) return PatternCell{};
    const uint32_t at = patterns_offset() + pattern_bytes() * pattern + row_offset;
    return PatternCell{byte(at), byte(at + 1), byte(at + 2), byte(at + 3), byte(at + 4), byte(at + 5)};
}

uint64_t ModuleImage::layout_bytes() const {
    uint64_t total = sample_data_offset();
    for (int n = 1; n <= INSTRUMENT_COUNT; ++n) total += instrument(n).length();
    return total;
}

namespace {

std::string format(const char* fmt, long a, long b = 0, long c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, fmt, a, b, c);
    return text;
}

template <typename T>
void add_sorted(std::vector<T>& v, T x) {
    const auto at = std::lower_bound(v.begin(), v.end(), x);
    if (at == v.end() || *at != x) v.insert(at, x);
}

}  // namespace

ModuleSummary module_summary(const ModuleImage& module) {
    ModuleSummary s;
    s.file_bytes = module.bytes().size();
    s.variant = module.variant();
    s.channel_count = module.channel_count();
    s.pattern_count = module.pattern_count();
    s.order_entries = module.order_count();
    for (int ch = 0; ch < std::min(s.channel_count, MAX_CHANNELS); ++ch) s.initial_pans.push_back(module.initial_pan(ch));
    s.header_bytes = module.sample_data_offset();
    for (int n = 1; n <= INSTRUMENT_COUNT; ++n) {
        const InstrumentRecord r = module.instrument(n);
        const uint16_t length = r.length();
        if (length == 0) {
            const bool blank = r.loop_start == 0 && r.loop_end == 0 && r.sample_start == 0 && r.sample_end == 0 &&
                               r.default_volume == 0 && r.voice_mode == 0;
            if (blank && r.c2_rate == NEUTRAL_C2_RATE) s.records_blank_but_rate.push_back(n);
            continue;
        }
        s.records_with_sample.push_back(n);
        s.sample_bytes += length;
        s.longest_sample = std::max<uint32_t>(s.longest_sample, length);
        s.highest_sample_end = std::max(s.highest_sample_end, r.sample_end);
        add_sorted(s.volumes, r.default_volume);
        add_sorted(s.voice_modes, r.voice_mode);
    }
    for (int p = 0; p < s.pattern_count; ++p)
        for (int row = 0; row < int(PATTERN_ROWS); ++row)
            for (int ch = 0; ch < s.channel_count; ++ch) {
                const PatternCell c = module.cell(uint8_t(p), row, ch);
                if (c.note) {
                    s.lowest_note = s.lowest_note ? std::min<int>(s.lowest_note, c.note) : c.note;
                    s.highest_note = std::max<int>(s.highest_note, c.note);
                }
                const uint8_t commands[2] = {c.command_a, c.command_b};
                const uint8_t parameters[2] = {c.parameter_a, c.parameter_b};
                for (int col = 0; col < 2; ++col) {
                    if (commands[col] == 0 && parameters[col] == 0) continue;
                    ModuleSummary::Column& k = s.columns[col];
                    add_sorted(k.commands, commands[col]);
                    if (commands[col] == 0x0E) add_sorted(k.extended, uint8_t(parameters[col] >> 4));
                    if (commands[col] == 0x0D && parameters[col] != 0) k.breaks_only_to_row_0 = false;
                    if (commands[col] == 0x00) add_sorted(k.arpeggios, parameters[col]);
                }
            }
    if (s.order_entries > 0)
        for (int ch = 0; ch < s.channel_count; ++ch) {
            const PatternCell c = module.cell(module.order(0), 0, ch);
            if (c.command_a || c.parameter_a) s.first_row.push_back({c.command_a, c.parameter_a});
            if (c.command_b || c.parameter_b) s.first_row.push_back({c.command_b, c.parameter_b});
        }
    return s;
}

std::vector<std::string> module_limit_violations(const ModuleImage& module) {
    std::vector<std::string> out;
    const int k = module.channel_count();
    const int p_count = module.pattern_count();
    if (k < 1 || k > MAX_CHANNELS) out.push_back(format("channel count %ld is outside 1..32", k));
    if (p_count < 1) out.push_back("pattern count is 0 (header byte FFh)");
    if (module.layout_bytes() != module.bytes().size())
        out.push_back(format("size %ld differs from the layout's %ld bytes", long(module.bytes().size()),
                             long(module.layout_bytes())));
    if (module.sample_data_offset() > MODULE_AREA_BYTES)
        out.push_back(format("header and patterns take %ld bytes, more than the 131,072 of the module area",
                             long(module.sample_data_offset())));

    const int orders = module.order_count();
    if (orders == 0) out.push_back("the order list has no entry");
    for (int i = 0; i < orders; ++i)
        if (module.order(uint32_t(i)) >= p_count)
            out.push_back(format("order entry %ld plays pattern %ld, past the last pattern", i,
                                 module.order(uint32_t(i))));
    for (int ch = 0; ch < std::min(k, MAX_CHANNELS); ++ch)
        if (module.initial_pan(ch) > 15)
            out.push_back(format("channel %ld starts at pan %ld, outside 0..15", ch, module.initial_pan(ch)));

    uint32_t previous_end = 0;
    bool have_previous = false;
    for (int n = 1; n <= INSTRUMENT_COUNT; ++n) {
        const InstrumentRecord r = module.instrument(n);
        if (r.sample_end < r.sample_start) {
            out.push_back(format("instrument %ld ends before it starts", n));
            continue;
        }
        const uint32_t length = r.sample_end - r.sample_start;
        if (length > uint32_t(MAX_SAMPLE_BYTES))
            out.push_back(format("instrument %ld is %ld bytes long, more than 65,535", n, long(length)));
        if (length == 0) continue;
        if (r.sample_end >= 0x100000)
            out.push_back(format("instrument %ld runs past the card's 1 MB of DRAM", n));
        if (have_previous && r.sample_start < previous_end + 1)
            out.push_back(format("instrument %ld starts at %ld, on the previous sample or its copied last byte",
                                 n, long(r.sample_start)));
        if (r.voice_mode == VOICE_MODE_LOOP && (r.loop_start > r.loop_end || r.loop_end >= length))
            out.push_back(format("instrument %ld loops from %ld to %ld, outside its sample", n,
                                 long(r.loop_start), long(r.loop_end)));
        previous_end = r.sample_end;
        have_previous = true;
    }

    // Cells: notes, arpeggio offsets, pattern breaks and pans.
    long bad_notes = 0, bad_arpeggios = 0, bad_breaks = 0, bad_pans = 0;
    for (int p = 0; p < p_count; ++p)
        for (int row = 0; row < int(PATTERN_ROWS); ++row)
            for (int ch = 0; ch < k; ++ch) {
                const PatternCell c = module.cell(uint8_t(p), row, ch);
                if (c.note > 77) ++bad_notes;
                const uint8_t commands[2] = {c.command_a, c.command_b};
                const uint8_t parameters[2] = {c.parameter_a, c.parameter_b};
                for (int col = 0; col < 2; ++col) {
                    const uint8_t cmd = commands[col], prm = parameters[col];
                    if (cmd == 0x00 && prm != 0 && c.note != 0 &&
                        c.note + std::max(prm >> 4, prm & 15) > 77)
                        ++bad_arpeggios;
                    if (cmd == 0x0D && 10 * (prm >> 4) + (prm & 15) >= 64) ++bad_breaks;
                    if (cmd == 0x10 && prm > 15) ++bad_pans;
                }
            }
    if (bad_notes) out.push_back(format("%ld cells hold a note above 77", bad_notes));
    if (bad_arpeggios) out.push_back(format("%ld arpeggios reach above note 77", bad_arpeggios));
    if (bad_breaks) out.push_back(format("%ld pattern breaks go to row 64 or later", bad_breaks));
    if (bad_pans) out.push_back(format("%ld pan commands lie outside 0..15", bad_pans));
    return out;
}

}  // namespace sg
