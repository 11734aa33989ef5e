// The archive loader: the offset table at the end of the program file, the
// own path from the environment, and loading entries through DOS.
#include <gtest/gtest.h>

#include <algorithm>

#include "archive/archive.h"
#include "archive/archive_file.h"
#include "archive/crc32.h"
#include "archive_fixture.h"

namespace sg {
namespace {

using test::bytes_of;
using test::noise;
using test::ShowFixture;

constexpr uint16_t DEST_SEGMENT = pc::LOAD_SEGMENT + 0x46BF;
constexpr uint32_t DEST_LINEAR = uint32_t(DEST_SEGMENT) * 16;

bool is_raw_entry(size_t i) { return ENTRY_CATALOGUE[i].storage == EntryStorage::raw; }

// 69 entries of their own sizes, each different (entry 34 is longer than
// 64 KB); the three raw ones are a few bytes that are not streams.
std::vector<std::vector<uint8_t>> fixture_contents() {
    static const std::vector<std::vector<uint8_t>> contents = [] {
        std::vector<std::vector<uint8_t>> c;
        for (size_t i = 0; i < ARCHIVE_ENTRY_COUNT; ++i)
            c.push_back(noise(ENTRY_CATALOGUE[i].decoded_bytes, uint32_t(i), 1 + uint32_t(i) * 3));
        return c;
    }();
    return contents;
}

std::vector<std::vector<uint8_t>> streams_of(const std::vector<std::vector<uint8_t>>& contents) {
    std::vector<std::vector<uint8_t>> streams;
    for (size_t i = 0; i < contents.size(); ++i)
        streams.push_back(is_raw_entry(i) ? contents[i] : lzw_encode(contents[i]));
    return streams;
}

EntryCrcs crcs_of(const std::vector<std::vector<uint8_t>>& contents) {
    EntryCrcs crcs{};
    for (size_t i = 0; i < contents.size(); ++i) crcs[i] = crc32_update(0, contents[i]);
    return crcs;
}

uint32_t word_at(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(ArchiveFile, OffsetTableRunsBackwardsFromTheEnd) {
    const auto streams = streams_of(fixture_contents());
    const std::vector<uint8_t> exe = bytes_of("MZ program");
    const auto file = pack_archive(exe, streams);
    ASSERT_TRUE(file.has_value());
    const size_t size = file->size();
    EXPECT_EQ(word_at(*file, size - 4), exe.size()) << "entry 0 in the last four bytes";
    size_t expected68 = exe.size();
    for (size_t i = 0; i < 68; ++i) expected68 += streams[i].size();
    EXPECT_EQ(word_at(*file, size - 276), expected68) << "entry 68 276 bytes from the end";
    EXPECT_EQ(size, expected68 + streams[68].size() + 276);

    const auto layout = read_archive_layout(*file);
    ASSERT_TRUE(layout.has_value());
    for (ArchiveIndex i = 0; i < ARCHIVE_ENTRY_COUNT; ++i) {
        const std::vector<uint8_t> stored(file->begin() + layout->offsets[i], file->begin() + layout->entry_end(i));
        EXPECT_EQ(stored, streams[i]) << i;
    }
    // Not archives: too short, or offsets out of order.
    EXPECT_FALSE(read_archive_layout(std::vector<uint8_t>(275)).has_value());
    auto swapped = *file;
    std::swap_ranges(swapped.end() - 4, swapped.end(), swapped.end() - 8);
    EXPECT_FALSE(read_archive_layout(swapped).has_value());
}

// The check lies between the last stream and the table; the offsets, the
// streams and the table are as in a file without it.
TEST(ArchiveFile, EntryCheckSitsBetweenTheLastStreamAndTheTable) {
    const auto contents = fixture_contents();
    const auto streams = streams_of(contents);
    const std::vector<uint8_t> exe = bytes_of("MZ program");
    const auto plain = pack_archive(exe, streams);
    const auto checked = pack_archive(exe, streams, crcs_of(contents));
    ASSERT_TRUE(plain && checked);
    ASSERT_EQ(checked->size(), plain->size() + ENTRY_CHECK_BYTES);
    const size_t streams_end = plain->size() - OFFSET_TABLE_BYTES;
    EXPECT_TRUE(std::equal(plain->begin(), plain->begin() + std::ptrdiff_t(streams_end), checked->begin()));
    EXPECT_TRUE(std::equal(plain->end() - OFFSET_TABLE_BYTES, plain->end(), checked->end() - OFFSET_TABLE_BYTES));
    EXPECT_EQ(word_at(*checked, streams_end + 4 * 5), crc32_update(0, contents[5]));

    const auto with = read_archive_layout(*checked);
    const auto without = read_archive_layout(*plain);
    ASSERT_TRUE(with && without);
    ASSERT_TRUE(with->crcs.has_value());
    EXPECT_EQ(*with->crcs, crcs_of(contents));
    EXPECT_EQ(with->streams_end, streams_end);
    EXPECT_EQ(with->entry_end(68), streams_end) << "the last entry's bytes stop before the check";
    EXPECT_EQ(with->offsets, without->offsets);
    EXPECT_FALSE(without->crcs.has_value());
    EXPECT_EQ(without->streams_end, without->table_offset);

    // A damaged tag: no check, and the trailer counts as the last stream's.
    auto untagged = *checked;
    untagged[checked->size() - OFFSET_TABLE_BYTES - 1] ^= 0x40;
    const auto layout = read_archive_layout(untagged);
    ASSERT_TRUE(layout.has_value());
    EXPECT_FALSE(layout->crcs.has_value());
}

// An entry that decodes to its size but not to its bytes: a flipped bit in a
// literal code, two entries of one size swapped, a damaged CRC. With the check
// each takes the error exit once the bytes are down, in RAM or in the video
// window; without it the file loads as it always did.
TEST(ArchiveLoader, EntryCheckRefusesBytesOfTheRightSizeThatAreNotTheEntrys) {
    const auto good = fixture_contents();
    // Entries 0 and 2 are objects of 3,056 bytes each, 7 and 8 bit planes of 38,400.
    ASSERT_EQ(good[0].size(), good[2].size());
    ASSERT_EQ(good[7].size(), good[8].size());
    struct Case {
        const char* what;
        ArchiveIndex entry;
        bool to_video;
        void (*damage)(std::vector<std::vector<uint8_t>>& streams, EntryCrcs& crcs);
    };
    const Case cases[] = {
        {"a literal's low bit flipped", 0, false,
         [](std::vector<std::vector<uint8_t>>& streams, EntryCrcs&) {
             const test::LiteralStream s = test::literal_stream(fixture_contents()[0]);
             streams[0] = s.bytes;
             const uint64_t bit = s.code_starts[100];
             streams[0][bit / 8] ^= uint8_t(1u << (bit % 8));
         }},
        {"two objects of one size swapped", 2, false,
         [](std::vector<std::vector<uint8_t>>& streams, EntryCrcs&) { std::swap(streams[0], streams[2]); }},
        {"two bit planes swapped, bound for video memory", 7, true,
         [](std::vector<std::vector<uint8_t>>& streams, EntryCrcs&) { std::swap(streams[7], streams[8]); }},
        {"the entry's CRC damaged", 68, false, [](std::vector<std::vector<uint8_t>>&, EntryCrcs& crcs) { crcs[68] ^= 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool checked : {true, false}) {
            SCOPED_TRACE(checked ? "with the check" : "without the check");
            auto streams = streams_of(good);
            EntryCrcs crcs = crcs_of(good);
            c.damage(streams, crcs);
            ShowFixture f;
            f.write_archive(streams, checked ? std::optional<EntryCrcs>(crcs) : std::nullopt);
            pc::Machine& m = f.boot();
            find_own_path(m, *f.archive);
            const uint16_t segment = c.to_video ? uint16_t(pc::VIDEO_FIRST >> 4) : DEST_SEGMENT;
            if (checked) {
                test::expect_dos_error(m, [&] { load_entry(m, *f.archive, Entry(c.entry), segment, 0); });
            } else {
                load_entry(m, *f.archive, Entry(c.entry), segment, 0);
                EXPECT_TRUE(m.dos().printed().empty());
            }
        }
    }
}

// The check is the host's: loading from a checked file costs the PC the same
// time, to the PIT clock, as from the same file without it, and gives the
// same bytes, the last entry (whose reads run up to the file's end) included.
TEST(ArchiveLoader, EntryCheckCostsThePcNoTime) {
    const auto contents = fixture_contents();
    uint64_t took[2] = {};
    for (const bool checked : {false, true}) {
        ShowFixture f;
        f.write_archive(streams_of(contents), checked ? std::optional<EntryCrcs>(crcs_of(contents)) : std::nullopt);
        pc::Machine& m = f.boot();
        find_own_path(m, *f.archive);
        const uint64_t start = m.now();
        for (ArchiveIndex i : {ArchiveIndex(5), ArchiveIndex(66), ArchiveIndex(68)}) {
            load_entry(m, *f.archive, Entry(i), DEST_SEGMENT, 0);
            EXPECT_EQ(f.memory(DEST_LINEAR, uint32_t(contents[i].size())), contents[i]) << i;
        }
        took[checked] = m.now() - start;
    }
    EXPECT_EQ(took[1], took[0]);
}

TEST(ArchiveLoader, LoadsEntriesWholeToTheirDestination) {
    ShowFixture f;
    const auto contents = fixture_contents();
    f.write_archive(streams_of(contents));
    pc::Machine& m = f.boot();
    find_own_path(m, *f.archive);
    for (ArchiveIndex i : {ArchiveIndex(0), ArchiveIndex(1), ArchiveIndex(30), ArchiveIndex(34), ArchiveIndex(68)}) {
        SCOPED_TRACE(i);
        const auto& want = contents[i];
        m.write8(DEST_LINEAR + uint32_t(want.size()), 0xA5);
        load_entry(m, *f.archive, Entry(i), DEST_SEGMENT, 0);
        EXPECT_EQ(f.memory(DEST_LINEAR, uint32_t(want.size())), want);
        EXPECT_EQ(m.read8(DEST_LINEAR + uint32_t(want.size())), 0xA5);
        EXPECT_EQ(m.dos().open_file_count(), 0) << "the file is closed after each entry";
    }
    // segment:offset is one linear address: an odd offset in a lower segment.
    load_entry(m, *f.archive, Entry::lens_frames_2, DEST_SEGMENT - 0x100, 0x1003);
    EXPECT_EQ(f.memory(DEST_LINEAR + 3, 320'000), contents[34]);
    EXPECT_TRUE(m.dos().printed().empty());
}

// The program file is reached through the path in the environment: the
// host's name for it and the current directory play no part.
TEST(ArchiveLoader, UsesTheOwnPathOnly) {
    ShowFixture f;
    f.program = f.dir.path() / "Some Other Name";
    f.write_archive(streams_of(fixture_contents()));
    test::write_file(f.dir.path() / "decoy.exe", bytes_of("not the program"));
    std::string env("PATH=C:\\\0\0\x01\0sandglas.exe\0", 26);
    pc::Machine& m = f.boot(env);
    find_own_path(m, *f.archive);
    EXPECT_EQ(own_path(m), "sandglas.exe");
    load_entry(m, *f.archive, Entry::swirl_ring_points, DEST_SEGMENT, 0);
    EXPECT_EQ(f.memory(DEST_LINEAR, 64'802), fixture_contents()[5]);
}

// Every entry has one size: a stream that decodes to fewer bytes is refused,
// and one that decodes to more is refused before it writes past the entry.
TEST(ArchiveLoader, AnEntryOfAnotherSizeTakesTheErrorExit) {
    for (const int change : {-1, +1, +5000}) {
        SCOPED_TRACE(change);
        auto contents = fixture_contents();
        contents[0].resize(size_t(int(contents[0].size()) + change), 0x33);
        ShowFixture f;
        f.write_archive(streams_of(contents));
        pc::Machine& m = f.boot();
        find_own_path(m, *f.archive);
        const uint32_t end = DEST_LINEAR + ENTRY_CATALOGUE[0].decoded_bytes;
        for (uint32_t i = 0; i < 8192; ++i) m.write8(end + i, 0xA5);
        test::expect_dos_error(m, [&] { load_entry(m, *f.archive, Entry::interlaced_object_0, DEST_SEGMENT, 0); });
        for (uint32_t i = 0; i < 8192; ++i) ASSERT_EQ(m.read8(end + i), 0xA5) << i;
    }
}

TEST(ArchiveLoader, MissingOrShortProgramFileTakesTheErrorExit) {
    {
        ShowFixture f;  // no file written
        pc::Machine& m = f.boot();
        find_own_path(m, *f.archive);
        test::expect_dos_error(m, [&] { load_entry(m, *f.archive, Entry::interlaced_object_0, DEST_SEGMENT, 0); });
    }
    {
        ShowFixture f;
        test::write_file(f.program, bytes_of("MZ\x90\x00"));  // no table at all
        pc::Machine& m = f.boot();
        find_own_path(m, *f.archive);
        test::expect_dos_error(m, [&] { load_entry(m, *f.archive, Entry::interlaced_object_0, DEST_SEGMENT, 0); });
    }
    {
        ShowFixture f;
        f.write_archive(streams_of(fixture_contents()));
        pc::Machine& m = f.boot();
        find_own_path(m, *f.archive);
        // The raw entries are not streams.
        test::expect_dos_error(m, [&] { load_entry(m, *f.archive, Entry::unread_31, DEST_SEGMENT, 0); });
    }
}

std::string env_with_path(const std::string& path) {
    std::string env("COMSPEC=C:\\COMMAND.COM\0\0\x01\0", 26);
    return env + path + std::string(1, '\0');
}

TEST(FindOwnPath, TakesThePathAfterTheDoubleZero) {
    struct Case {
        const char* what;
        std::string environment;
        bool ok;
        std::string path;
    };
    const std::string path127 = "C:\\" + std::string(118, 'D') + "\\X.EXE";
    const std::string path128 = "C:\\" + std::string(119, 'D') + "\\X.EXE";
    ASSERT_EQ(path127.size(), 127u);
    const Case cases[] = {
        {"default DOS environment", "", true, "C:\\SANDGLAS.EXE"},
        {"no variables at all", std::string("\0\0\x01\0C:\\X.EXE\0", 13), true, "C:\\X.EXE"},
        {"127 characters", env_with_path(path127), true, path127},
        {"128 characters", env_with_path(path128), false, ""},
        {"DOS before 3.0: no string count", std::string("PATH=C:\\\0\0", 10), false, ""},
        {"a count other than one", std::string("PATH=C:\\\0\0\x02\0C:\\X.EXE\0", 21), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowFixture f;
        pc::Machine& m = c.environment.empty() ? f.boot() : f.boot(c.environment);
        const uint32_t after_path = pc::Machine::seg_linear(ARCHIVE_SEGMENT, OWN_PATH_OFFSET + OWN_PATH_BYTES);
        m.write8(after_path, 0xA5);
        if (c.ok) {
            find_own_path(m, *f.archive);
            EXPECT_EQ(own_path(m), c.path);
        } else {
            test::expect_dos_error(m, [&] { find_own_path(m, *f.archive); });
        }
        EXPECT_EQ(m.read8(after_path), 0xA5) << "wrote past the 128-byte path";
    }
}

TEST(ArchiveNames, NameTableHasTheEntriesNames) {
    EXPECT_EQ(archive_entry_name(0), "part2mo.lz");
    EXPECT_EQ(archive_entry_name(10), "sx01.lz");
    EXPECT_EQ(archive_entry_name(30), "sx21.lz");
    EXPECT_EQ(archive_entry_name(32), "lens0105.lz");
    EXPECT_EQ(archive_entry_name(67), "egyyyyyy.lz");
    EXPECT_EQ(archive_entry_name(68), "part5ht2.lz");
    EXPECT_EQ(archive_entry_name(69), "");
    for (ArchiveIndex i = 0; i < ARCHIVE_ENTRY_COUNT; ++i) {
        const std::string_view n = archive_entry_name(i);
        EXPECT_LE(n.size(), 12u) << i;
        EXPECT_TRUE(n.ends_with(".lz")) << i;
    }
}

}  // namespace
}  // namespace sg
