#include "music/tracker_song.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "music/sequencer.h"
#include "music/tables.h"
#include "music/timer.h"

namespace sg::tools {

namespace {

// One cell of this player into one tracker cell of a format, noting what the
// format cannot say; keeps the tone portamento memory per channel.
class Translator {
public:
    Translator(const ModuleImage& module, TrackerFormat format, std::set<std::string>& notes)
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
    bool s3m() const { return format_ == TrackerFormat::s3m; }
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
    TrackerFormat format_;
    std::set<std::string>& notes_;
    int orders_;
    std::array<uint8_t, MAX_CHANNELS> tone_memory_{};
};

}  // namespace

int tracker_volume(int volume) { return std::min(64, (volume + 2) / 4); }

TrackerSong tracker_song(const ModuleImage& module, TrackerFormat format, std::set<std::string>& notes) {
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
        const uint8_t start_effect = format == TrackerFormat::s3m ? uint8_t('S' - 'A' + 1) : 0xE;
        const uint8_t start_parameter = format == TrackerFormat::s3m ? 0xB0 : 0x60;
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
    if (format == TrackerFormat::s3m) song.instruments = std::min(song.instruments, 99);
    return song;
}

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

bool exported_loop(const InstrumentRecord& r, uint32_t length, std::set<std::string>& notes) {
    // Only voice modes with the loop bit loop.
    const bool looping = (r.voice_mode & VOICE_MODE_LOOP) != 0;
    const bool loop = looping && r.loop_start < r.loop_end && r.loop_end <= length;
    if (looping && !loop) notes.insert("loops outside their sample are left out");
    return loop;
}

uint32_t exported_rate(const ModuleImage& module, const InstrumentRecord& r) {
    if (module.variant() != VARIANT_RATE_OFFSET) return r.c2_rate;
    // The rate that note 25 (frequency value 12,510) plays at.
    const int f25 = 12'510 >> 6;
    return uint32_t(std::max(1, 8363 * (f25 + (int(int16_t(r.c2_rate)) >> 6)) / f25));
}

}  // namespace sg::tools
