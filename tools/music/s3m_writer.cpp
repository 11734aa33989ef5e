#include "music/s3m_writer.h"

#include <algorithm>

#include "music/byte_writer.h"
#include "music/timer.h"

namespace sg::tools {

uint8_t s3m_note(uint8_t note) {
    const int v = 48 + int(note) - REFERENCE_NOTE;  // C-4 = 4 x 12
    if (note == 0 || v < 0 || v >= 8 * 12) return 0xFF;
    return uint8_t((v / 12) << 4 | (v % 12));
}

ExportedSong export_s3m(const ModuleImage& module, const std::string& title) {
    ExportedSong out;
    const TrackerSong song = tracker_song(module, TrackerFormat::s3m, out.approximations);
    const auto samples = sample_bytes(module);
    if (module.variant() == VARIANT_RATE_OFFSET)
        out.approximations.insert("variant 2's frequency corrections are written as rates at note 25");

    ByteWriter w;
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
    const size_t instrument_pointers = w.size();
    w.zeros(2 * size_t(song.instruments));
    const size_t pattern_pointers = w.size();
    w.zeros(2 * song.patterns.size());
    for (int ch = 0; ch < 32; ++ch)
        w.u8(ch < song.channels ? uint32_t(0x20 | (module.initial_pan(ch) & 0x0F)) : 0x08);

    std::vector<size_t> sample_headers;
    for (int n = 1; n <= song.instruments; ++n) {
        w.align(16);
        w.put16(instrument_pointers + 2 * size_t(n - 1), uint32_t(w.size() / 16));
        sample_headers.push_back(w.size());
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
        w.align(16);
        w.put16(pattern_pointers + 2 * p, uint32_t(w.size() / 16));
        const size_t start = w.size();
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
        w.put16(start, uint32_t(w.size() - start));
    }
    for (int n = 1; n <= song.instruments; ++n) {
        w.align(16);
        const uint32_t para = uint32_t(w.size() / 16);
        const size_t h = sample_headers[size_t(n - 1)];
        w.bytes[h + 13] = uint8_t(para >> 16);
        w.put16(h + 14, para);
        for (uint8_t s : samples[size_t(n)]) w.u8(uint8_t(s ^ 0x80));  // signed to unsigned
    }
    w.align(16);
    out.bytes = std::move(w.bytes);
    return out;
}

}  // namespace sg::tools
