// The LZW decoder and encoder: the stream edge cases, damaged streams (each
// must end in the error exit on the PC), and encoder round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "archive/archive.h"
#include "archive/lzw.h"
#include "archive_fixture.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace sg {
namespace {

using test::bytes_of;
using test::CodeWriter;
using test::literal_stream;
using test::noise;
using test::ShowFixture;

constexpr size_t TOOL_LIMIT = 1 << 24;

// Where the PC tests decode to: work buffer 0x46BF.
constexpr uint16_t DEST_SEGMENT = pc::LOAD_SEGMENT + 0x46BF;
constexpr uint32_t DEST_LINEAR = uint32_t(DEST_SEGMENT) * 16;

// Decodes `stream` on a fresh PC as the file part2mo.lz (name-table entry 0),
// exactly the stream's bytes and nothing after them, and returns the
// `n` bytes at the destination; the byte after them must be untouched.
std::vector<uint8_t> decode_on_pc(const std::vector<uint8_t>& stream, size_t n) {
    ShowFixture f;
    test::write_file(f.dir.path() / "part2mo.lz", stream);
    pc::Machine& m = f.boot();
    m.write8(DEST_LINEAR + uint32_t(n), 0xA5);
    load_named_file(m, *f.archive, 0, DEST_SEGMENT, 0);
    EXPECT_EQ(m.read8(DEST_LINEAR + uint32_t(n)), 0xA5) << "wrote past the decoded bytes";
    EXPECT_EQ(m.dos().open_file_count(), 0);
    return f.memory(DEST_LINEAR, uint32_t(n));
}

// The stream on a fresh PC must take the error exit.
void expect_error_on_pc(const std::vector<uint8_t>& stream, uint32_t destination = DEST_LINEAR) {
    ShowFixture f;
    test::write_file(f.dir.path() / "part2mo.lz", stream);
    pc::Machine& m = f.boot();
    test::expect_dos_error(m, [&] {
        load_named_file(m, *f.archive, 0, uint16_t(destination >> 4), uint16_t(destination & 15));
    });
}

TEST(LzwDecode, SixByteVectors) {
    struct Case {
        std::vector<uint8_t> stream;
        std::string text;
    };
    const Case cases[] = {
        {{0x00, 0xC3, 0x88, 0x19, 0x13, 0x10}, "abc"},   // 256, 97, 98, 99, 257
        {{0x00, 0xC3, 0x08, 0x0C, 0x13, 0x10}, "aaaa"},  // 256, 97, 258 (defined by itself), 97, 257
    };
    for (const Case& c : cases) {
        const LzwDecoded d = lzw_decode_bytes(c.stream, TOOL_LIMIT);
        EXPECT_EQ(d.status, LzwStatus::ok);
        EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), c.text);
        const auto on_pc = decode_on_pc(c.stream, c.text.size());
        EXPECT_EQ(std::string(on_pc.begin(), on_pc.end()), c.text);
    }
}

// CLEAR and 255 literals create entries 258..511 (the first literal adds
// none); the code right after the one that adds entry 511 is read at 10 bits.
TEST(LzwDecode, WidthGrowsForTheCodeRightAfterEntry511) {
    std::vector<uint8_t> expected = noise(255, 7);
    expected.push_back('z');
    auto stream_switching_after = [&](int extra_nine_bit_codes) {
        CodeWriter w;
        w.put(CLEAR_CODE, 9);
        for (int i = 0; i < 255; ++i) w.put(expected[size_t(i)], 9);
        w.put('z', extra_nine_bit_codes ? 9 : 10);
        w.put(END_CODE, 10);
        return w.bytes();
    };
    const LzwDecoded right = lzw_decode_bytes(stream_switching_after(0), TOOL_LIMIT);
    ASSERT_EQ(right.status, LzwStatus::ok);
    EXPECT_EQ(right.bytes, expected);
    EXPECT_EQ(decode_on_pc(stream_switching_after(0), expected.size()), expected);
    // One code late is a different stream.
    const LzwDecoded late = lzw_decode_bytes(stream_switching_after(1), TOOL_LIMIT);
    EXPECT_TRUE(late.status != LzwStatus::ok || late.bytes != expected);
}

TEST(LzwDecode, OutputOfWholeBatchesEndsWithAFullFlush) {
    for (size_t n : {size_t(1023), size_t(1024), size_t(1025), size_t(2048), size_t(3072)}) {
        const std::vector<uint8_t> data = noise(n, uint32_t(n), 16);
        const auto stream = lzw_encode(data);
        EXPECT_EQ(lzw_decode_bytes(stream, TOOL_LIMIT).bytes, data) << n;
        EXPECT_EQ(decode_on_pc(stream, n), data) << n;
    }
}

// A literal stream long enough that codes cross the first 1,024-byte block
// of the file, one of them across its last byte.
TEST(LzwDecode, CodeStraddlingTheInputBlockIsReadWhole) {
    const std::vector<uint8_t> data = noise(2000, 3);
    const test::LiteralStream s = literal_stream(data);
    ASSERT_GT(s.bytes.size(), 2 * LZW_INPUT_BLOCK_BYTES);
    const uint64_t block_end = 8 * LZW_INPUT_BLOCK_BYTES;
    bool straddles = false;
    for (size_t i = 0; i + 1 < s.code_starts.size(); ++i)
        straddles |= s.code_starts[i] < block_end && s.code_starts[i + 1] > block_end;
    ASSERT_TRUE(straddles);
    EXPECT_EQ(lzw_decode_bytes(s.bytes, TOOL_LIMIT).bytes, data);
    EXPECT_EQ(decode_on_pc(s.bytes, data.size()), data);

    // The first code at byte 1,021 or later starts in byte 1,021 itself: that
    // is where the three unread bytes move down and 1,021 new ones are read.
    uint64_t first_late = 0;
    for (uint64_t p : s.code_starts)
        if (p / 8 >= LZW_TAIL_MOVE_INDEX && !first_late) first_late = p;
    ASSERT_EQ(first_late / 8, 1021u);
    ShowFixture f;
    test::write_file(f.dir.path() / "part2mo.lz", s.bytes);
    pc::Machine& m = f.boot();
    std::vector<uint16_t> reads;
    const pc::FarPtr dos = m.read_vector(0x21);
    m.write_vector(0x21, m.register_native("test:int21", [&reads, dos](pc::Machine& mm, pc::Regs& r) {
        if (r.ah() == 0x3F) reads.push_back(r.cx());
        (*mm.native_at(dos))(mm, r);
    }));
    load_named_file(m, *f.archive, 0, DEST_SEGMENT, 0);
    ASSERT_GE(reads.size(), 3u);
    EXPECT_EQ(reads[0], LZW_INPUT_BLOCK_BYTES);
    EXPECT_EQ(reads[1], 1021u);
    for (uint16_t n : reads) EXPECT_GE(n, LZW_TAIL_MOVE_INDEX);
}

TEST(LzwDecode, EntryOver64KBArrivesContiguous) {
    std::vector<uint8_t> data(150'000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * i / 977) ^ (i >> 9));
    const auto stream = lzw_encode(data);
    EXPECT_EQ(decode_on_pc(stream, data.size()), data);
}

TEST(LzwDecode, LongestStringsAndFullDictionary) {
    // 3,839 literals leave next_code at 4,096: END is still fine there, and so
    // is a CLEAR followed by a new generation.
    const std::vector<uint8_t> data = noise(3839, 11);
    auto s = literal_stream(data);
    EXPECT_EQ(lzw_decode_bytes(s.bytes, TOOL_LIMIT).bytes, data);

    // A run of one byte builds the longest chains (KwKwK at every step).
    const std::vector<uint8_t> run(4'000'000, 'x');
    const auto stream = lzw_encode(run);
    const LzwDecoded d = lzw_decode_bytes(stream, TOOL_LIMIT);
    EXPECT_EQ(d.status, LzwStatus::ok);
    EXPECT_EQ(d.bytes, run);
}

// Streams outside the form: each is reported by the tool decoder and ends the
// program with "DOS error !" on the PC.
TEST(LzwDecode, DamagedStreamsTakeTheErrorExit) {
    auto codes = [](std::initializer_list<uint32_t> list, uint32_t width = 9) {
        CodeWriter w;
        for (uint32_t c : list) w.put(c, width);
        return w.bytes();
    };
    std::vector<uint8_t> over_full = noise(3840, 5);  // one literal too many without a clear
    std::vector<uint8_t> cut = lzw_encode(noise(20'000, 9, 64));
    cut.resize(cut.size() / 2);
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        LzwStatus status;
    };
    const Case cases[] = {
        {"empty file", {}, LzwStatus::truncated},
        {"no end code", codes({CLEAR_CODE, 'a', 'b'}), LzwStatus::truncated},
        {"cut in the middle", cut, LzwStatus::truncated},
        {"entry right after clear", codes({CLEAR_CODE, 258, END_CODE}), LzwStatus::undefined_code},
        {"clear after clear", codes({CLEAR_CODE, CLEAR_CODE, 'a', END_CODE}), LzwStatus::undefined_code},
        {"end right after clear", codes({CLEAR_CODE, END_CODE}), LzwStatus::undefined_code},
        {"code above next_code", codes({CLEAR_CODE, 'a', 259, END_CODE}), LzwStatus::undefined_code},
        {"literal before any clear", codes({'a', END_CODE}), LzwStatus::undefined_code},
        {"dictionary overflow", literal_stream(over_full).bytes, LzwStatus::dictionary_full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lzw_decode_bytes(c.stream, TOOL_LIMIT).status, c.status);
        expect_error_on_pc(c.stream);
    }
}

// A decode that stops between flushes leaves in the PC's output batch the
// bytes it decoded since the last one, as a byte-by-byte writer would: here
// a stream cut at several points, its batch partly filled each time.
TEST(LzwDecode, CutStreamLeavesItsUnflushedBytesInTheBatch) {
    const std::vector<uint8_t> data = noise(30'000, 21, 12);
    const auto stream = lzw_encode(data);
    for (size_t keep : {stream.size() / 7, stream.size() / 3, stream.size() - 9}) {
        SCOPED_TRACE(keep);
        const std::vector<uint8_t> cut(stream.begin(), stream.begin() + std::ptrdiff_t(keep));
        LzwDecoder tool;
        std::vector<uint8_t> flushed;
        ASSERT_EQ(lzw_decode_bytes(tool, cut, flushed, TOOL_LIMIT), LzwStatus::truncated);
        ASSERT_GT(tool.output_count, 0u);
        ShowFixture f;
        test::write_file(f.dir.path() / "part2mo.lz", cut);
        pc::Machine& m = f.boot();
        test::expect_dos_error(m, [&] { load_named_file(m, *f.archive, 0, DEST_SEGMENT, 0); });
        const std::vector<uint8_t> expected(data.begin() + std::ptrdiff_t(flushed.size()),
                                            data.begin() + std::ptrdiff_t(flushed.size() + tool.output_count));
        EXPECT_EQ(f.memory(pc::Machine::seg_linear(ARCHIVE_SEGMENT, OUTPUT_BATCH_OFFSET), tool.output_count),
                  expected);
    }
}

TEST(LzwDecode, OutputStaysInRamBelowTheVideoWindowOrInsideIt) {
    const std::vector<uint8_t> data = noise(4096, 1, 8);
    const auto stream = lzw_encode(data);
    // Exactly up to A0000h is fine.
    {
        ShowFixture f;
        test::write_file(f.dir.path() / "part2mo.lz", stream);
        pc::Machine& m = f.boot();
        load_named_file(m, *f.archive, 0, 0x9F00, 0);
        EXPECT_EQ(f.memory(0x9F000, 4096), data);
    }
    // One byte further is not: the batch that would cross is not written at all.
    {
        ShowFixture f;
        test::write_file(f.dir.path() / "part2mo.lz", stream);
        pc::Machine& m = f.boot();
        test::expect_dos_error(m, [&] { load_named_file(m, *f.archive, 0, 0x9F00, 1); });
        EXPECT_EQ(f.memory(0x9F001 + 3072, 1023), std::vector<uint8_t>(1023, 0));
    }
    // Into the video window: the bytes are CPU writes to the card, here to
    // the one plane its map mask selects in mode 12h.
    {
        ShowFixture f;
        test::write_file(f.dir.path() / "part2mo.lz", stream);
        pc::Machine& m = f.boot();
        pc::Regs r;
        r.set_ax(0x0012);
        m.int86(0x10, r);
        m.out8(0x3C4, 0x02);
        m.out8(0x3C5, 0x04);
        load_named_file(m, *f.archive, 0, 0xA000, 0x100);
        const auto vram = m.vga().memory();
        for (uint32_t i = 0; i < 4096; ++i) {
            ASSERT_EQ(vram[4 * (0x100 + i) + 2], data[i]) << i;
            ASSERT_EQ(vram[4 * (0x100 + i) + 0], 0) << i;
        }
    }
    // An empty stream writes nothing, so it may name any destination.
    {
        ShowFixture f;
        test::write_file(f.dir.path() / "part2mo.lz", lzw_encode({}));
        pc::Machine& m = f.boot();
        load_named_file(m, *f.archive, 0, 0xC000, 0x10);
        EXPECT_TRUE(m.dos().printed().empty());
    }
    // Out of the window's end, or above it.
    expect_error_on_pc(stream, 0xBF800);
    expect_error_on_pc(stream, 0xC0000);
    expect_error_on_pc(stream, 0xFFFF0);
    // The tool decoder's limit works the same way.
    EXPECT_EQ(lzw_decode_bytes(stream, 4095).status, LzwStatus::output_overflow);
    EXPECT_EQ(lzw_decode_bytes(stream, 4096).status, LzwStatus::ok);
}

TEST(LzwDecode, FailedOpenOfANamedFileFailsTheDecode) {
    ShowFixture f;
    pc::Machine& m = f.boot();
    test::expect_dos_error(m, [&] { load_named_file(m, *f.archive, 3, DEST_SEGMENT, 0); });
}

TEST(LzwDecode, ChargesItsWork) {
    const std::vector<uint8_t> data = noise(50'000, 2, 4);
    ShowFixture f;
    test::write_file(f.dir.path() / "part2mo.lz", lzw_encode(data));
    pc::Machine& m = f.boot();
    const uint64_t before = m.now();
    load_named_file(m, *f.archive, 0, DEST_SEGMENT, 0);
    // At least the per-byte cost of every output byte at the machine's clock.
    const double at_least = 50'000.0 * m.costs().lzw_byte_cycles / double(m.costs().cpu_hz) * pc::PIT_INPUT_HZ;
    EXPECT_GT(double(m.now() - before), at_least);
}

// An independent reading of a stream's form: the widths the decoder would
// use, CLEAR first and after every full dictionary, a literal after every
// CLEAR, END last and nothing after it but the padding of its last byte.
void expect_stream_form(const std::vector<uint8_t>& s, bool empty_input) {
    uint64_t p = 0;
    auto get = [&](uint32_t width) {
        uint32_t v = 0;
        for (uint32_t b = 0; b < width; ++b, ++p)
            if (p / 8 < s.size() && (s[p / 8] >> (p % 8) & 1)) v |= 1u << b;
        return v;
    };
    auto width = [](uint32_t next) { return next < 512 ? 9u : next < 1024 ? 10u : next < 2048 ? 11u : 12u; };
    uint32_t next = FIRST_FREE;
    uint32_t k = get(9);
    if (empty_input) {
        EXPECT_EQ(k, END_CODE);
    } else {
        ASSERT_EQ(k, CLEAR_CODE);
        bool after_clear = true;
        for (;;) {
            k = get(width(next));
            if (k == END_CODE) break;
            if (after_clear) {
                ASSERT_LT(k, 256u);
                after_clear = false;
            } else if (k == CLEAR_CODE) {
                ASSERT_EQ(next, LZW_DICTIONARY_ENTRIES) << "clear earlier than needed";
                next = FIRST_FREE;
                after_clear = true;
            } else {
                ASSERT_LT(next, LZW_DICTIONARY_ENTRIES) << "no clear after entry 4095";
                ASSERT_LE(k, next);
                ++next;
            }
            ASSERT_LE(p, 8 * s.size());
        }
    }
    EXPECT_EQ((p + 7) / 8, s.size());
}

TEST(LzwEncode, RoundTripsAndKeepsTheStreamForm) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "sand and stone and glass under the stars; ";
    std::vector<uint8_t> all_bytes(256);
    for (int i = 0; i < 256; ++i) all_bytes[size_t(i)] = uint8_t(i);
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"two bytes", {0x00, 0xFF}},
        {"run", std::vector<uint8_t>(70'000, 0x11)},
        {"every byte once", all_bytes},
        {"text", bytes_of(text)},
        {"small alphabet", noise(100'000, 4, 3)},
        {"random, many clears", noise(60'000, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto stream = lzw_encode(c.data);
        expect_stream_form(stream, c.data.empty());
        const LzwDecoded d = lzw_decode_bytes(stream, TOOL_LIMIT);
        EXPECT_EQ(d.status, LzwStatus::ok);
        EXPECT_EQ(d.bytes, c.data);
        EXPECT_EQ(lzw_encode(c.data), stream);
    }
    EXPECT_LT(lzw_encode(std::vector<uint8_t>(70'000, 0x11)).size(), 700u);
}

}  // namespace
}  // namespace sg
