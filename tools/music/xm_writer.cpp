#include "music/xm_writer.h"

#include <algorithm>
#include <cmath>

#include "music/byte_writer.h"
#include "music/timer.h"

namespace sg::tools {

ExportedSong export_xm(const ModuleImage& module, const std::string& title) {
    ExportedSong out;
    const TrackerSong song = tracker_song(module, TrackerFormat::xm, out.approximations);
    const auto samples = sample_bytes(module);
    out.approximations.insert("XM has no per-channel pan: the initial pans go into the first row");

    ByteWriter w;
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
        const size_t size_at = w.size();
        w.u16(0);
        const size_t start = w.size();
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
        w.put16(size_at, uint32_t(w.size() - start));
    }

    for (int n = 1; n <= song.instruments; ++n) {
        const InstrumentRecord r = module.instrument(n);
        const auto& s = samples[size_t(n)];
        const bool has = !s.empty();
        const size_t header = w.size();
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
            while (w.size() < header + 263) w.u8(0);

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
    out.bytes = std::move(w.bytes);
    return out;
}

}  // namespace sg::tools
