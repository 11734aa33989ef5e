// The one LZW decoder, over a byte source and a byte sink (internal to the
// archive unit). The source owns the 1,024-byte input block and fills a part
// of it on request; the sink owns the 1,024-byte output batch and takes it
// when full and at the end. Bounds: the block is read at indices 0..1,022
// only, a string is never longer than LZW_LONGEST_STRING, every code
// consumes at least 9 bits of a finite input, so a decode always ends.
//
// The decoded bytes are gathered in the decoder's history and copied into
// the batch as it is handed to the sink (and when the decode ends), so the
// batch holds, at every flush and afterwards, what a byte-by-byte writer
// would have left in it.
//
//   Source: uint8_t* block();                         LZW_INPUT_BLOCK_BYTES bytes
//           uint32_t read(uint32_t at, uint32_t n);   fill block()[at, at + n), bytes got
//   Sink:   uint8_t* batch();                         LZW_OUTPUT_BATCH_BYTES bytes
//           bool flush(uint32_t n);                   take batch()[0, n); false: no room
//           void spend(uint64_t codes, uint64_t bytes);   the work done since the last call
#pragma once

#include <algorithm>
#include <cstring>

#include "archive/lzw.h"

namespace sg::lzw_detail {

// Copies a string of `n` bytes from `from` to `to`, later in the same
// history. A string read from further back than a chunk is copied sixteen
// bytes at a time, past its end into the history's slack; a closer one (the
// string being defined reads its own first byte) byte by byte.
inline void copy_string(uint8_t* to, const uint8_t* from, uint32_t n) {
    if (to - from >= 16) {
        for (uint32_t i = 0; i < n; i += 16) std::memcpy(to + i, from + i, 16);
    } else {
        for (uint32_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

// Room the history keeps past its end: the longest string and a chunk.
constexpr uint32_t HISTORY_SLACK_BYTES = LZW_LONGEST_STRING + 16;

template <class Source, class Sink>
LzwStatus decode_stream(LzwDecoder& d, Source& source, Sink& sink) {
    uint8_t* const in = source.block();
    uint8_t* const out = sink.batch();
    uint32_t* const start = d.start.data();
    uint16_t* const length = d.length.data();
    if (d.history.size() < LZW_OUTPUT_BATCH_BYTES + HISTORY_SLACK_BYTES)
        d.history.resize(LZW_OUTPUT_BATCH_BYTES + HISTORY_SLACK_BYTES);
    uint8_t* history = d.history.data();

    uint32_t next_code = FIRST_FREE;
    uint32_t code_width = LZW_MIN_CODE_WIDTH;
    uint32_t width_limit = 512;
    uint32_t old_code = 0;
    uint8_t first_byte = 0;
    uint32_t bit_position = 0;
    uint32_t count = 0;
    uint64_t codes = 0;
    uint64_t bytes = 0;
    d.output_total = 0;
    // The history's end, where the batch's first byte sits in it, and where
    // the previous code's string starts there and how long it is.
    uint32_t end = 0;
    uint32_t batch_start = 0;
    uint32_t old_start = 0;
    uint32_t old_length = 0;

    uint32_t valid = std::min(source.read(0, LZW_INPUT_BLOCK_BYTES), LZW_INPUT_BLOCK_BYTES);

    auto finish = [&](LzwStatus status) {
        if (count) std::memcpy(out, history + batch_start, count);
        sink.spend(codes, bytes);
        d.next_code = uint16_t(next_code);
        d.code_width = uint16_t(code_width);
        d.width_limit = uint16_t(width_limit);
        d.old_code = uint16_t(old_code);
        d.first_byte = first_byte;
        d.bit_position = bit_position;
        d.input_valid = valid;
        d.output_count = count;
        return status;
    };
    auto flush = [&](uint32_t n) {
        std::memcpy(out, history + batch_start, n);
        sink.spend(codes, bytes);
        codes = bytes = 0;
        if (!sink.flush(n)) return false;
        d.output_total += n;
        batch_start += n;
        return true;
    };
    // Takes the code at bit_position; false when the stream has run out.
    auto read_code = [&](uint32_t& code) {
        uint32_t i = bit_position >> 3;
        const uint32_t s = bit_position & 7;
        bit_position += code_width;
        if (i >= LZW_TAIL_MOVE_INDEX) {
            const uint32_t tail = LZW_INPUT_BLOCK_BYTES - i;
            std::memmove(in, in + i, tail);
            sink.spend(codes, bytes);
            codes = bytes = 0;
            const uint32_t got = std::min(source.read(tail, i), i);
            // Bytes after a short read are not the stream's: only what lies
            // before the first gap counts.
            valid = valid >= LZW_INPUT_BLOCK_BYTES ? tail + got : (valid > i ? valid - i : 0);
            i = 0;
            bit_position = s + code_width;
        }
        if (i * 8 + s + code_width > valid * 8) return false;
        const uint32_t window = uint32_t(in[i]) | uint32_t(in[i + 1]) << 8 | uint32_t(in[i + 2]) << 16;
        code = (window >> s) & ((1u << code_width) - 1);
        ++codes;
        return true;
    };
    // Counts the `n` bytes just added at the history's end into the batch,
    // handing a full batch over when a byte more needs room.
    auto put = [&](uint32_t n) {
        while (n) {
            if (count >= LZW_OUTPUT_BATCH_BYTES) {
                if (!flush(count)) return false;
                count = 0;
            }
            const uint32_t k = std::min(n, LZW_OUTPUT_BATCH_BYTES - count);
            count += k;
            n -= k;
        }
        return true;
    };

    // Until the first clear there is no previous string to build on; right
    // after a clear there is none either, and the code must be a literal.
    enum class Expect { clear_or_end, literal, any } expect = Expect::clear_or_end;
    for (;;) {
        uint32_t k = 0;
        if (!read_code(k)) return finish(LzwStatus::truncated);
        if (k == END_CODE && expect != Expect::literal) {
            if (count && !flush(count)) return finish(LzwStatus::output_overflow);
            count = 0;
            return finish(LzwStatus::ok);
        }
        if (k == CLEAR_CODE && expect != Expect::literal) {
            code_width = LZW_MIN_CODE_WIDTH;
            width_limit = 512;
            next_code = FIRST_FREE;
            expect = Expect::literal;
            // No string before this point is named again: only the batch
            // still waiting stays, moved to the history's start.
            std::memmove(history, history + batch_start, count);
            batch_start = 0;
            end = count;
            continue;
        }
        if (end + HISTORY_SLACK_BYTES > d.history.size()) {
            d.history.resize(2 * d.history.size());
            history = d.history.data();
        }
        if (expect != Expect::any) {
            if (expect == Expect::clear_or_end || k >= CLEAR_CODE) return finish(LzwStatus::undefined_code);
            history[end] = uint8_t(k);
            if (!put(1)) return finish(LzwStatus::output_overflow);
            ++bytes;
            old_code = k;
            first_byte = uint8_t(k);
            old_start = end++;
            old_length = 1;
            expect = Expect::any;
            continue;
        }
        if (next_code == LZW_DICTIONARY_ENTRIES) return finish(LzwStatus::dictionary_full);
        if (k > next_code) return finish(LzwStatus::undefined_code);
        uint32_t n = 1;
        if (k < CLEAR_CODE) {
            history[end] = uint8_t(k);
        } else {
            // The string being defined is the previous one and its own
            // first byte: the same bytes as the entry it becomes.
            const uint32_t from = k == next_code ? old_start : start[k];
            n = k == next_code ? old_length + 1 : length[k];
            copy_string(history + end, history + from, n);
        }
        first_byte = history[end];
        bytes += n;
        if (!put(n)) return finish(LzwStatus::output_overflow);
        start[next_code] = old_start;
        length[next_code] = uint16_t(old_length + 1);
        ++next_code;
        old_code = k;
        old_start = end;
        old_length = n;
        end += n;
        if (next_code >= width_limit && code_width != LZW_MAX_CODE_WIDTH) {
            ++code_width;
            width_limit *= 2;
        }
    }
}

}  // namespace sg::lzw_detail
