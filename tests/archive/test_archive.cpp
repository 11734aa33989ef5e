// The archive loader: the offset table at the end of the program file, the
// own path from the environment, and loading entries through DOS.
#include <gtest/gtest.h>

#include "archive/archive.h"
#include "archive/archive_file.h"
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
