#include "music/module_export.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "music/sequencer.h"
#include "music/tables.h"
#include "music/timer.h"

namespace sg {

namespace {

enum class Format { s3m, xm };

// One cell as a tracker row holds it: note, instrument, volume column, one
// effect. `note` keeps this player's numbering (0 = none).
struct TrackerCell {
    uint8_t note = 0;
    uint8_t instrument = 0;
    int volume = -1;  // 0..64
    int pan = -1;     // XM only: a pan in the volume column, 0..15
    bool has_effect = false;
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

// This player's volume 0..255 on the trackers' 0..64 scale (exact for
// multiples of 4).
int tracker_volume(int v) { return std::min(64, (v + 2) / 4); }

class Translator {
public:
    Translator(const ModuleImage& module, Format format, std::set<std::string>& notes)
        : module_(module), format_(format), notes_(notes), orders_(module.order_count()) {}

    TrackerCell translate(PatternCell cell, int channel) {
        TrackerCell out;
        if (cell.note > HIGHEST_NOTE) {
            notes_.insert("notes above 88 (played as no note) are left out");
            cell.note = 0;
        }
        out.note = cell.note;
        out.instrument = cell.instrument;
        const uint8_t commands[2] = {cell.command_a, cell.command_b};
        const uint8_t parameters[2] = {cell.parameter_a, cell.parameter_b};
        for (int col = 0; col < 2; ++col) {
            if (commands[col] == 0 && parameters[col] == 0) continue;
            effect(out, channel, commands[col], parameters[col], cell.note != 0);
        }
        return out;
    }

private:
    void put(TrackerCell& out, uint8_t effect, uint8_t parameter) {
        if (out.has_effect) {
            notes_.insert("cells with effects in both columns keep only the first one that maps");
            return;
        }
        out.has_effect = true;
        out.effect = effect;
        out.parameter = parameter;
    }
    bool s3m() const { return format_ == Format::s3m; }
    static uint8_t letter(char c) { return uint8_t(c - 'A' + 1); }

    // The slide of effect A as a tracker slide parameter: up x0, down 0y.
    std::optional<uint8_t> slide_parameter(uint8_t p) {
        const int slide = (p & 0x0F) ? int(int8_t(uint8_t(-4 * int(p)))) : 4 * (p >> 4);
        if (slide == 0) return std::nullopt;
        if (p & 0xF0 && p & 0x0F) notes_.insert("volume slides with both nibbles set are rounded to one direction");
        const int amount = std::min(15, std::abs(slide) / 4);
        return uint8_t(slide > 0 ? amount << 4 : amount);
    }

    void effect(TrackerCell& out, int ch, uint8_t cmd, uint8_t p, bool has_note) {
        const uint8_t x = p >> 4, y = p & 0x0F;
        switch (cmd) {
        case FX_ARPEGGIO:
            put(out, s3m() ? letter('J') : 0x0, p);
            break;
        case FX_PORTAMENTO_UP:
        case FX_PORTAMENTO_DOWN:
            if (p == 0) break;  // a speed of 0 moves nothing; 00 would recall a memory
            if (s3m()) {
                if (p > 0xDF) notes_.insert("portamento speeds above DFh are written as DFh");
                put(out, letter(cmd == FX_PORTAMENTO_UP ? 'F' : 'E'), std::min<uint8_t>(p, 0xDF));
            } else {
                put(out, cmd, p);
            }
            break;
        case FX_TONE_PORTAMENTO:
            if (p == 0) p = tone_memory_[ch];
            tone_memory_[ch] = p;
            put(out, s3m() ? letter('G') : 0x3, p);
            break;
        case FX_VIBRATO:
            put(out, s3m() ? letter('H') : 0x4, p);
            break;
        case FX_TONE_PORTAMENTO_VOLUME_SLIDE:
        case FX_VIBRATO_VOLUME_SLIDE: {
            const auto slide = slide_parameter(p);
            const bool tone = cmd == FX_TONE_PORTAMENTO_VOLUME_SLIDE;
            if (slide)
                put(out, s3m() ? letter(tone ? 'L' : 'K') : uint8_t(tone ? 0x5 : 0x6), *slide);
            else if (tone)
                put(out, s3m() ? letter('G') : 0x3, tone_memory_[ch]);
            else
                put(out, s3m() ? letter('H') : 0x4, 0);
            break;
        }
        case FX_TREMOLO:
            notes_.insert("tremolo depth follows the tracker's scale, not this player's 0..255 volume");
            put(out, s3m() ? letter('R') : 0x7, p);
            break;
        case FX_SAMPLE_OFFSET: {
            if (!has_note || p == 0) break;  // without a note nothing happens; 00 recalls a memory
            unsigned units = p;
            if (module_.variant() != VARIANT_256_OFFSET) {
                units = std::min(255u, units * 4u);
                notes_.insert("sample offsets in 1,024-byte units are written in 256-byte units");
            }
            put(out, s3m() ? letter('O') : 0x9, uint8_t(units));
            break;
        }
        case FX_VOLUME_SLIDE:
            if (const auto slide = slide_parameter(p)) put(out, s3m() ? letter('D') : 0xA, *slide);
            break;
        case FX_POSITION_JUMP: {
            // This player continues at entry p + 1; past the list, at entry 0.
            const int entry = p + 1 < orders_ ? p + 1 : 0;
            put(out, s3m() ? letter('B') : 0xB, uint8_t(entry));
            break;
        }
        case FX_SET_VOLUME:
            out.volume = tracker_volume(p);
            break;
        case FX_PATTERN_BREAK: {
            const int row = 10 * x + y;
            put(out, s3m() ? letter('C') : 0xD, row < int(PATTERN_ROWS) ? p : 0);
            break;
        }
        case FX_EXTENDED:
            extended(out, x, y);
            break;
        case FX_SPEED_TEMPO:
            if (p < 0x20) {
                if (p == 0) notes_.insert("speed 0 (the song stops) cannot be written; left out");
                else put(out, s3m() ? letter('A') : 0xF, p);
            } else if (p == 0x20 && (module_.variant() == VARIANT_RATE_OFFSET || module_.variant() == VARIANT_SPEED_32)) {
                if (s3m()) {
                    put(out, letter('A'), 0x20);
                } else {
                    notes_.insert("speed 32 is written as speed 31 (XM reads 20h as a tempo)");
                    put(out, 0xF, 0x1F);
                }
            } else {
                // Tempos below 46 play at 46 here.
                put(out, s3m() ? letter('T') : 0xF, std::max(p, SLOWEST_TEMPO));
            }
            break;
        case FX_SET_PAN: {
            const uint8_t pan = std::min<uint8_t>(p, 15);
            if (p > 15) notes_.insert("pans above 15 are written as 15");
            if (s3m()) put(out, letter('S'), uint8_t(0x80 | pan));
            else put(out, 0x8, uint8_t(pan * 17));
            break;
        }
        case FX_RETRIGGER:
            if (p == 0) break;  // tick 0 never fires
            notes_.insert("retriggers, which fire once here, repeat in the tracker");
            if (p > 15) break;
            if (s3m()) put(out, letter('Q'), p);
            else put(out, 0xE, uint8_t(0x90 | p));
            break;
        default:
            break;
        }
    }

    void extended(TrackerCell& out, uint8_t x, uint8_t y) {
        const auto s = [&](uint8_t high) { put(out, letter('S'), uint8_t(high << 4 | y)); };
        const auto e = [&](uint8_t sub) { put(out, 0xE, uint8_t(sub << 4 | y)); };
        switch (x) {
        case FX_E_FINE_PORTAMENTO_UP:
            if (y) s3m() ? put(out, letter('F'), uint8_t(0xF0 | y)) : e(x);
            break;
        case FX_E_FINE_PORTAMENTO_DOWN:
            if (y) s3m() ? put(out, letter('E'), uint8_t(0xF0 | y)) : e(x);
            break;
        case FX_E_VIBRATO_WAVEFORM:
            s3m() ? s(0x3) : e(x);
            break;
        case FX_E_SET_RATE:
            notes_.insert("E5y (rate y x 256) is written as a finetune");
            s3m() ? s(0x2) : e(x);
            break;
        case FX_E_PATTERN_LOOP:
            s3m() ? s(0xB) : e(x);
            break;
        case FX_E_TREMOLO_WAVEFORM:
            s3m() ? s(0x4) : e(x);
            break;
        case FX_E_RETRIGGER_VOLUME:
            if (!y) break;
            notes_.insert("retriggers, which fire once here, repeat in the tracker");
            s3m() ? put(out, letter('Q'), y) : e(x);
            break;
        case FX_E_FINE_VOLUME_UP:
            if (y) s3m() ? put(out, letter('D'), uint8_t(y << 4 | 0x0F)) : e(x);
            break;
        case FX_E_FINE_VOLUME_DOWN:
            if (y) s3m() ? put(out, letter('D'), uint8_t(0xF0 | y)) : e(x);
            break;
        case FX_E_NOTE_CUT:
            if (y) s3m() ? s(0xC) : e(x);
            break;
        case FX_E_NOTE_DELAY:
            if (y == 0) {  // a delay of 0 ticks never fires: the note is not heard
                out.note = 0;
                out.instrument = 0;
            } else {
                s3m() ? s(0xD) : e(x);
            }
            break;
        case FX_E_PATTERN_DELAY:
            if (y) s3m() ? s(0xE) : e(x);
            break;
        default:
            break;
        }
    }

    const ModuleImage& module_;
    Format format_;
    std::set<std::string>& notes_;
    int orders_;
    std::array<uint8_t, MAX_CHANNELS> tone_memory_{};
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

TrackerSong tracker_song(const ModuleImage& module, Format format, std::set<std::string>& notes) {
    TrackerSong song;
    song.channels = std::min<int>(module.channel_count(), MAX_CHANNELS);
    if (module.channel_count() > MAX_CHANNELS || module.channel_count() == 0)
        notes.insert("channels past the 32 the player keeps are left out");
    const int held = module.pattern_count();
    song.patterns.resize(size_t(held));
    std::vector<bool> done(size_t(held), false);
    Translator tr(module, format, notes);
    const auto translate = [&](int p) {
        auto& cells = song.patterns[size_t(p)];
        cells.resize(PATTERN_ROWS * size_t(song.channels));
        for (int row = 0; row < int(PATTERN_ROWS); ++row)
            for (int ch = 0; ch < song.channels; ++ch)
                cells[size_t(row * song.channels + ch)] = tr.translate(module.cell(uint8_t(p), row, ch), ch);
        done[size_t(p)] = true;
        // A loop end met before any loop start in the pattern goes back to
        // row 0 here (the pattern's start resets the loop start); the
        // trackers keep the old start, so the file says it on row 0.
        const uint8_t start_effect = format == Format::s3m ? uint8_t('S' - 'A' + 1) : 0xE;
        const uint8_t start_parameter = format == Format::s3m ? 0xB0 : 0x60;
        const auto is_loop = [&](const TrackerCell& c) {
            return c.has_effect && c.effect == start_effect && (c.parameter & 0xF0) == start_parameter;
        };
        for (int row = 0; row < int(PATTERN_ROWS); ++row) {
            bool start = false, end = false;
            for (int ch = 0; ch < song.channels; ++ch) {
                const TrackerCell& c = cells[size_t(row * song.channels + ch)];
                if (is_loop(c)) (c.parameter & 0x0F ? end : start) = true;
            }
            if (start) break;
            if (!end) continue;
            bool placed = false;
            for (int ch = 0; ch < song.channels && !placed; ++ch) {
                TrackerCell& c = cells[size_t(ch)];
                if (c.has_effect) continue;
                c.has_effect = true;
                c.effect = start_effect;
                c.parameter = start_parameter;
                placed = true;
            }
            if (!placed) notes.insert("a pattern loop without its start keeps the tracker's old start");
            break;
        }
    };
    int empty_pattern = -1;
    for (int i = 0; i < module.order_count(); ++i) {
        const int p = module.order(uint32_t(i));
        if (p < held) {
            if (!done[size_t(p)]) translate(p);
            song.orders.push_back(uint8_t(p));
        } else {
            if (empty_pattern < 0) {
                empty_pattern = int(song.patterns.size());
                song.patterns.emplace_back(PATTERN_ROWS * size_t(song.channels));
                notes.insert("order entries past the last pattern play an empty pattern");
            }
            song.orders.push_back(uint8_t(empty_pattern));
        }
    }
    for (int p = 0; p < held; ++p)
        if (!done[size_t(p)]) translate(p);

    // Every record with a sample, and every record a cell names.
    for (int n = 1; n <= INSTRUMENT_COUNT; ++n)
        if (module.instrument(n).length() != 0) song.instruments = std::max(song.instruments, n);
    for (const auto& cells : song.patterns)
        for (const TrackerCell& c : cells) song.instruments = std::max<int>(song.instruments, c.instrument);
    if (format == Format::s3m) song.instruments = std::min(song.instruments, 99);
    return song;
}

// The sample bytes of every record, found as the upload finds them.
std::vector<std::vector<uint8_t>> sample_bytes(const ModuleImage& module) {
    std::vector<std::vector<uint8_t>> out(INSTRUMENT_COUNT + 1);
    uint32_t at = module.sample_data_offset();
    for (int n = 1; n <= INSTRUMENT_COUNT; ++n) {
        const uint16_t length = module.instrument(n).length();
        auto& s = out[size_t(n)];
        for (uint32_t i = 0; i < length; ++i) s.push_back(module.byte(at + i));
        at += length;
    }
    return out;
}

struct Writer {
    std::vector<uint8_t> b;
    void u8(uint32_t v) { b.push_back(uint8_t(v)); }
    void u16(uint32_t v) { u8(v); u8(v >> 8); }
    void u32(uint32_t v) { u16(v); u16(v >> 16); }
    void text(const std::string& s, size_t n) {
        for (size_t i = 0; i < n; ++i) u8(i < s.size() ? uint8_t(s[i]) : 0);
    }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
    void align16() { while (b.size() % 16) u8(0); }
    void put16(size_t at, uint32_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); }
    void put32(size_t at, uint32_t v) { put16(at, v); put16(at + 2, v >> 16); }
};

// A looping record loops [loop_start, loop_end) (the card wraps when the
// position reaches the end); only voice modes with the loop bit loop.
bool loops(const InstrumentRecord& r) { return (r.voice_mode & VOICE_MODE_LOOP) != 0; }

// Whether a record's loop can be written: a looping record whose loop lies
// inside its `length` bytes. Other loops are noted and left out.
bool exported_loop(const InstrumentRecord& r, uint32_t length, std::set<std::string>& notes) {
    const bool loop = loops(r) && r.loop_start < r.loop_end && r.loop_end <= length;
    if (loops(r) && !loop) notes.insert("loops outside their sample are left out");
    return loop;
}

// A record's rate for a tracker. Variant 2 keeps a frequency correction
// instead of a rate: it is written as the rate that gives the same pitch at
// note 25 (frequency value 12,510).
uint32_t exported_rate(const ModuleImage& module, const InstrumentRecord& r) {
    if (module.variant() != VARIANT_RATE_OFFSET) return r.c2_rate;
    const int f25 = 12'510 >> 6;
    return uint32_t(std::max(1, 8363 * (f25 + (int(int16_t(r.c2_rate)) >> 6)) / f25));
}

}  // namespace

uint8_t s3m_note(uint8_t note) {
    const int v = 48 + int(note) - REFERENCE_NOTE;  // C-4 = 4 x 12
    if (note == 0 || v < 0 || v >= 8 * 12) return 0xFF;
    return uint8_t((v / 12) << 4 | (v % 12));
}

ExportedSong export_s3m(const ModuleImage& module, const std::string& title) {
    ExportedSong out;
    const TrackerSong song = tracker_song(module, Format::s3m, out.approximations);
    const auto samples = sample_bytes(module);
    if (module.variant() == VARIANT_RATE_OFFSET)
        out.approximations.insert("variant 2's frequency corrections are written as rates at note 25");

    Writer w;
    w.text(title, 28);
    w.u8(0x1A);
    w.u8(16);  // type: ST3 module
    w.u16(0);
    // An even count with an FFh after the list, at most 254 (players refuse
    // a longer list).
    constexpr size_t S3M_MAX_ORDERS = 254;
    if (song.orders.size() >= S3M_MAX_ORDERS)
        out.approximations.insert("order entries past the 253rd are left out");
    const size_t order_bytes = std::min(S3M_MAX_ORDERS, (song.orders.size() + 2) & ~size_t(1));
    const size_t kept_orders = std::min(song.orders.size(), S3M_MAX_ORDERS - 1);
    w.u16(uint32_t(order_bytes));
    w.u16(uint32_t(song.instruments));
    w.u16(uint32_t(song.patterns.size()));
    w.u16(0);       // flags
    w.u16(0x1320);  // made with ST3.20
    w.u16(2);       // unsigned samples
    w.text("SCRM", 4);
    w.u8(64);    // global volume
    w.u8(6);     // initial speed
    w.u8(START_TEMPO);
    w.u8(0xB0);  // stereo, master volume 48
    w.u8(16);    // click removal
    w.u8(0xFC);  // the pan table follows
    w.zeros(8);
    w.u16(0);
    for (int ch = 0; ch < 32; ++ch) {
        if (ch < song.channels)
            w.u8(uint32_t((module.initial_pan(ch) < 8 ? 0 : 8) + (ch & 7)));
        else
            w.u8(0xFF);
    }
    for (size_t i = 0; i < order_bytes; ++i) w.u8(i < kept_orders ? song.orders[i] : 0xFF);
    const size_t instrument_pointers = w.b.size();
    w.zeros(2 * size_t(song.instruments));
    const size_t pattern_pointers = w.b.size();
    w.zeros(2 * song.patterns.size());
    for (int ch = 0; ch < 32; ++ch)
        w.u8(ch < song.channels ? uint32_t(0x20 | (module.initial_pan(ch) & 0x0F)) : 0x08);

    std::vector<size_t> sample_headers;
    for (int n = 1; n <= song.instruments; ++n) {
        w.align16();
        w.put16(instrument_pointers + 2 * size_t(n - 1), uint32_t(w.b.size() / 16));
        sample_headers.push_back(w.b.size());
        const InstrumentRecord r = module.instrument(n);
        const uint32_t length = r.length();
        const uint32_t rate = exported_rate(module, r);
        w.u8(1);  // a sample
        w.text("", 12);
        w.zeros(3);  // data pointer, filled in below
        w.u32(length);
        const bool loop = exported_loop(r, length, out.approximations);
        if ((r.voice_mode & VOICE_MODE_BIDIRECTIONAL) && loop)
            out.approximations.insert("bidirectional loops play forward in S3M");
        w.u32(loop ? r.loop_start : 0);
        w.u32(loop ? r.loop_end : 0);
        w.u8(uint32_t(tracker_volume(r.default_volume)));
        w.u8(0);
        w.u8(0);             // not packed
        w.u8(loop ? 1 : 0);  // flags: loop
        w.u32(rate);
        w.zeros(12);
        w.text("record " + std::to_string(n), 28);
        w.text("SCRS", 4);
    }
    for (size_t p = 0; p < song.patterns.size(); ++p) {
        w.align16();
        w.put16(pattern_pointers + 2 * p, uint32_t(w.b.size() / 16));
        const size_t start = w.b.size();
        w.u16(0);
        const auto& cells = song.patterns[p];
        for (int row = 0; row < int(PATTERN_ROWS); ++row) {
            for (int ch = 0; ch < song.channels; ++ch) {
                const TrackerCell& c = cells[size_t(row * song.channels + ch)];
                uint8_t note = c.note ? s3m_note(c.note) : 0xFF;
                if (c.note && note == 0xFF) out.approximations.insert("notes outside octaves 0..7 are left out");
                const bool has_note = note != 0xFF || c.instrument != 0;
                uint8_t what = uint8_t(ch);
                if (has_note) what |= 0x20;
                if (c.volume >= 0) what |= 0x40;
                if (c.has_effect) what |= 0x80;
                if (what == ch) continue;
                w.u8(what);
                if (has_note) {
                    w.u8(note);
                    w.u8(c.instrument <= song.instruments ? c.instrument : 0);
                }
                if (c.volume >= 0) w.u8(uint32_t(c.volume));
                if (c.has_effect) {
                    w.u8(c.effect);
                    w.u8(c.parameter);
                }
            }
            w.u8(0);
        }
        w.put16(start, uint32_t(w.b.size() - start));
    }
    for (int n = 1; n <= song.instruments; ++n) {
        w.align16();
        const uint32_t para = uint32_t(w.b.size() / 16);
        const size_t h = sample_headers[size_t(n - 1)];
        w.b[h + 13] = uint8_t(para >> 16);
        w.put16(h + 14, para);
        for (uint8_t s : samples[size_t(n)]) w.u8(uint8_t(s ^ 0x80));  // signed to unsigned
    }
    w.align16();
    out.bytes = std::move(w.b);
    return out;
}

ExportedSong export_xm(const ModuleImage& module, const std::string& title) {
    ExportedSong out;
    const TrackerSong song = tracker_song(module, Format::xm, out.approximations);
    const auto samples = sample_bytes(module);
    out.approximations.insert("XM has no per-channel pan: the initial pans go into the first row");

    Writer w;
    w.text("Extended Module: ", 17);
    w.text(title, 20);
    w.u8(0x1A);
    w.text("sandglass-archive", 20);
    w.u16(0x0104);
    w.u32(276);  // header size from here
    w.u16(uint32_t(song.orders.size()));
    w.u16(0);  // restart position
    w.u16(uint32_t(song.channels + (song.channels & 1)));
    w.u16(uint32_t(song.patterns.size()));
    w.u16(uint32_t(song.instruments));
    w.u16(0);  // Amiga periods: the slides work on periods as here
    w.u16(6);
    w.u16(START_TEMPO);
    for (size_t i = 0; i < 256; ++i) w.u8(i < song.orders.size() ? song.orders[i] : 0);
    const int xm_channels = song.channels + (song.channels & 1);

    for (size_t p = 0; p < song.patterns.size(); ++p) {
        w.u32(9);
        w.u8(0);
        w.u16(PATTERN_ROWS);
        const size_t size_at = w.b.size();
        w.u16(0);
        const size_t start = w.b.size();
        const bool first = !song.orders.empty() && p == song.orders[0];
        for (int row = 0; row < int(PATTERN_ROWS); ++row) {
            for (int ch = 0; ch < xm_channels; ++ch) {
                TrackerCell c;
                if (ch < song.channels) c = song.patterns[p][size_t(row * song.channels + ch)];
                uint8_t note = 0;
                if (c.note) {
                    const int n = c.note + 24;  // note 25 plays C-4 (49) at the sample's own rate
                    if (n <= 96) note = uint8_t(n);
                    else out.approximations.insert("notes above XM's B-7 are left out");
                }
                int volume = c.volume >= 0 ? 0x10 + c.volume : 0;
                if (first && row == 0 && ch < song.channels && volume == 0)
                    volume = 0xC0 | (module.initial_pan(ch) & 0x0F);
                uint8_t flags = 0x80;
                if (note) flags |= 1;
                if (c.instrument && c.instrument <= song.instruments) flags |= 2;
                if (volume) flags |= 4;
                if (c.has_effect) flags |= 8 | 16;
                w.u8(flags);
                if (flags & 1) w.u8(note);
                if (flags & 2) w.u8(c.instrument);
                if (flags & 4) w.u8(uint32_t(volume));
                if (flags & 8) w.u8(c.effect);
                if (flags & 16) w.u8(c.parameter);
            }
        }
        w.put16(size_at, uint32_t(w.b.size() - start));
    }

    for (int n = 1; n <= song.instruments; ++n) {
        const InstrumentRecord r = module.instrument(n);
        const auto& s = samples[size_t(n)];
        const bool has = !s.empty();
        const size_t header = w.b.size();
        w.u32(has ? 263 : 29);
        w.text("record " + std::to_string(n), 22);
        w.u8(0);
        w.u16(has ? 1 : 0);
        if (has) {
            w.u32(40);
            w.zeros(96);       // every note plays sample 0
            w.zeros(48 + 48);  // no envelopes
            w.zeros(12);       // envelope counts, sustain and loop points, types
            w.zeros(4);        // auto-vibrato
            w.u16(0);          // fadeout
            while (w.b.size() < header + 263) w.u8(0);

            const uint32_t length = uint32_t(s.size());
            const bool loop = exported_loop(r, length, out.approximations);
            // The rate as semitones from 8363 Hz, in 1/128 steps.
            const uint32_t rate = exported_rate(module, r);
            if (module.variant() == VARIANT_RATE_OFFSET)
                out.approximations.insert("variant 2's frequency corrections are written as rates at note 25");
            const long steps = rate ? std::lround(12.0 * 128.0 * std::log2(double(rate) / 8363.0)) : -128 * 96;
            const long relative = std::clamp((steps + 64) >> 7, -96l, 95l);
            const long finetune = std::clamp(steps - relative * 128, -128l, 127l);
            w.u32(length);
            w.u32(loop ? r.loop_start : 0);
            w.u32(loop ? r.loop_end - r.loop_start : 0);
            w.u8(uint32_t(tracker_volume(r.default_volume)));
            w.u8(uint32_t(uint8_t(int8_t(finetune))));
            w.u8(loop ? ((r.voice_mode & VOICE_MODE_BIDIRECTIONAL) ? 2 : 1) : 0);
            w.u8(128);
            w.u8(uint32_t(uint8_t(int8_t(relative))));
            w.u8(0);
            w.text("", 22);
            int8_t previous = 0;  // sample data as deltas
            for (uint8_t byte : s) {
                const int8_t v = int8_t(byte);
                w.u8(uint8_t(v - previous));
                previous = v;
            }
        }
    }
    out.bytes = std::move(w.b);
    return out;
}

}  // namespace sg
