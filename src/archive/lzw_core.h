// The one LZW decoder, over a byte source and a byte sink (internal to the
// archive unit). The source owns the 1,024-byte input block and fills a part
// of it on request; the sink owns the 1,024-byte output batch and takes it
// when full and at the end. Bounds: the block is read at indices 0..1,022
// only, the stack never holds more than LZW_LONGEST_STRING + 1 bytes, every
// code consumes at least 9 bits of a finite input, so a decode always ends.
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

template <class Source, class Sink>
LzwStatus decode_stream(LzwDecoder& d, Source& source, Sink& sink) {
    uint8_t* const in = source.block();
    uint8_t* const out = sink.batch();
    uint16_t* const prefix = d.prefix.data();
    uint8_t* const suffix = d.suffix.data();
    uint8_t* const stack = d.stack.data();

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

    uint32_t valid = std::min(source.read(0, LZW_INPUT_BLOCK_BYTES), LZW_INPUT_BLOCK_BYTES);

    auto finish = [&](LzwStatus status) {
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
        sink.spend(codes, bytes);
        codes = bytes = 0;
        if (!sink.flush(n)) return false;
        d.output_total += n;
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
    auto put = [&](uint8_t byte) {
        if (count >= LZW_OUTPUT_BATCH_BYTES) {
            if (!flush(count)) return false;
            count = 0;
        }
        out[count++] = byte;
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
            continue;
        }
        if (expect != Expect::any) {
            if (expect == Expect::clear_or_end || k >= CLEAR_CODE) return finish(LzwStatus::undefined_code);
            if (!put(uint8_t(k))) return finish(LzwStatus::output_overflow);
            ++bytes;
            old_code = k;
            first_byte = uint8_t(k);
            expect = Expect::any;
            continue;
        }
        if (next_code == LZW_DICTIONARY_ENTRIES) return finish(LzwStatus::dictionary_full);
        if (k > next_code) return finish(LzwStatus::undefined_code);
        const uint32_t in_code = k;
        uint32_t sp = 0;
        if (k == next_code) {  // the string being defined: old string + its first byte
            stack[sp++] = first_byte;
            k = old_code;
        }
        while (k >= FIRST_FREE) {  // prefixes always name lower entries
            stack[sp++] = suffix[k];
            k = prefix[k];
        }
        first_byte = uint8_t(k);
        bytes += sp + 1;
        if (sp == 0 && count < LZW_OUTPUT_BATCH_BYTES) {
            out[count++] = first_byte;
        } else {
            if (!put(first_byte)) return finish(LzwStatus::output_overflow);
            while (sp) {
                if (count >= LZW_OUTPUT_BATCH_BYTES) {
                    if (!flush(count)) return finish(LzwStatus::output_overflow);
                    count = 0;
                }
                const uint32_t n = std::min(sp, LZW_OUTPUT_BATCH_BYTES - count);
                for (uint32_t j = 0; j < n; ++j) out[count + j] = stack[sp - 1 - j];
                count += n;
                sp -= n;
            }
        }
        prefix[next_code] = uint16_t(old_code);
        suffix[next_code] = first_byte;
        ++next_code;
        old_code = in_code;
        if (next_code >= width_limit && code_width != LZW_MAX_CODE_WIDTH) {
            ++code_width;
            width_limit *= 2;
        }
    }
}

}  // namespace sg::lzw_detail
