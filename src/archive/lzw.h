// LZW streams of the archive: codes of 9 to 12 bits packed least significant
// bit first, a 4,096-entry dictionary, CLEAR_CODE to reset it and END_CODE to
// end the stream. One decoder core serves the show (reading through DOS into
// the PC's memory, archive.h) and the tools (bytes in host memory, here).
//
// Stream form, which the encoder keeps and the decoder checks: the stream
// starts with CLEAR_CODE (or is END_CODE alone, an empty stream), ends with
// END_CODE, sends CLEAR_CODE no later than right after the code that makes
// the decoder create entry 4,095, and the code after every CLEAR_CODE is a
// literal. The width is 9 bits while the decoder's next_code is below 512, 10
// from 512, 11 from 1,024 and 12 from 2,048; it changes for the code read
// right after the entry that reaches the limit is added.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sg {

constexpr uint16_t CLEAR_CODE = 256;
constexpr uint16_t END_CODE = 257;
constexpr uint16_t FIRST_FREE = 258;
constexpr uint32_t LZW_DICTIONARY_ENTRIES = 4096;
constexpr uint32_t LZW_MIN_CODE_WIDTH = 9;
constexpr uint32_t LZW_MAX_CODE_WIDTH = 12;
constexpr uint32_t LZW_INPUT_BLOCK_BYTES = 1024;   // the decoder reads its input in these
constexpr uint32_t LZW_OUTPUT_BATCH_BYTES = 1024;  // and writes its output in these
// A code at byte index 1,021 or later of the input block may need bytes past
// its end: the unread tail moves to the start and the rest is read anew.
constexpr uint32_t LZW_TAIL_MOVE_INDEX = 1021;
// The longest string the dictionary holds: entry 4,095 chained down to a literal.
constexpr uint32_t LZW_LONGEST_STRING = LZW_DICTIONARY_ENTRIES - 1 - CLEAR_CODE;

// How a decode ended. Everything but `ok` is a stream outside the form above.
enum class LzwStatus : uint8_t {
    ok,
    truncated,        // the input ended while codes were still needed
    undefined_code,   // a code naming no string yet (above next_code, after a clear, or first)
    dictionary_full,  // a code that would add entry 4,096
    output_overflow,  // the output would pass the end of its destination
};
const char* lzw_status_text(LzwStatus status);

// The decoder's state: the dictionary, where it stands in the stream, and
// the history the dictionary's strings are read from. Entry n (entries
// 0..257 are never written) is the `length[n]` bytes at `start[n]` of the
// history, which holds every byte output since the last CLEAR_CODE (and the
// batch still waiting at it): a new entry is the string of the previous code
// and the first byte of the next, which follow each other there, so a code's
// string is one copy from further back instead of a walk down its prefixes.
// The history grows to the longest run between clears and is then reused by
// every decode; nothing else is allocated.
struct LzwDecoder {
    std::array<uint32_t, LZW_DICTIONARY_ENTRIES> start{};
    std::array<uint16_t, LZW_DICTIONARY_ENTRIES> length{};
    std::vector<uint8_t> history;
    uint16_t next_code = FIRST_FREE;
    uint16_t code_width = LZW_MIN_CODE_WIDTH;
    uint16_t width_limit = 512;
    uint16_t old_code = 0;
    uint8_t first_byte = 0;
    uint32_t bit_position = 0;   // within the input block
    uint32_t input_valid = 0;    // bytes of the input block that came from the stream
    uint32_t output_count = 0;   // bytes waiting in the output batch
    uint64_t output_total = 0;   // bytes written out by flushes so far
};

// Decodes a stream held in host memory into `out` (cleared first), at most
// `max_output_bytes` of it; returns how it ended. Reads no byte past `stream`.
LzwStatus lzw_decode_bytes(LzwDecoder& decoder, std::span<const uint8_t> stream,
                           std::vector<uint8_t>& out, size_t max_output_bytes);

struct LzwDecoded {
    LzwStatus status = LzwStatus::ok;
    std::vector<uint8_t> bytes;
};
LzwDecoded lzw_decode_bytes(std::span<const uint8_t> stream, size_t max_output_bytes);

// Encodes bytes as a stream of the form above; the same bytes give the same
// stream. An empty input gives END_CODE alone.
std::vector<uint8_t> lzw_encode(std::span<const uint8_t> data);

}  // namespace sg
