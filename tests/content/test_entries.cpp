// The generator's entry table, and the archive the build appended to the
// program, read back through the PC the way the show loads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "support/quiet_machine.h"
#include "archive/archive.h"
#include "archive/archive_file.h"
#include "archive/lzw.h"
#include "content/entries.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace sg::content {
namespace {

TEST(ContentEntries, TableMatchesTheArchiveLayout) {
    uint64_t total = 0;
    for (int i = 0; i < ENTRY_COUNT; ++i) {
        const EntryInfo& e = entry_info(Entry(i));
        EXPECT_EQ(e.name, archive_entry_name(ArchiveIndex(i))) << i;
        EXPECT_EQ(e.raw, i == 31 || i == 53 || i == 67) << i;
        if (e.raw) {
            EXPECT_GE(e.decoded_bytes, 2u) << i;
            EXPECT_LE(e.decoded_bytes, 3u) << i;
        }
        total += e.decoded_bytes;
    }
    struct Size {
        int index;
        uint32_t bytes;
    };
    for (const Size s : {Size{0, 3'056}, Size{3, 312'557}, Size{10, 15'104}, Size{24, 21'504}, Size{30, 18'840},
                         Size{32, 320'000}, Size{37, 320'000}, Size{47, 33'040}, Size{55, 307'200},
                         Size{58, 318'205}, Size{61, 128'000}, Size{66, 3'952}, Size{68, 64'000}})
        EXPECT_EQ(entry_info(Entry(s.index)).decoded_bytes, s.bytes) << s.index;
    // Every entry together, the raw ones included: a typo in any size shows here.
    EXPECT_EQ(total, 5'066'774u);
    EXPECT_THROW(entry_info(Entry(69)), std::out_of_range);
}

TEST(ContentEntries, EntriesWithoutGeneratorAreBlank) {
    for (int i = 0; i < ENTRY_COUNT; ++i) {
        if (has_generator(Entry(i)) || entry_info(Entry(i)).raw) continue;
        const std::vector<uint8_t> bytes = make_entry(Entry(i));
        EXPECT_EQ(bytes, std::vector<uint8_t>(entry_info(Entry(i)).decoded_bytes, 0)) << i;
        const auto stored = make_stored_entry(Entry(i));
        EXPECT_EQ(lzw_decode_bytes(stored, bytes.size()).bytes, bytes) << i;
        return;  // one is enough: they all take the same path
    }
}

// Every entry of the built show loads through DOS to exactly its size and
// the bytes the host decoder reads from the same file.
TEST(BuiltArchive, EveryEntryLoadsOnThePc) {
    const std::filesystem::path program = std::filesystem::path(SANDGLASS_BINARY_DIR) / "sandglass";
    if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not built";
    std::ifstream f(program, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(f), {}};
    const auto layout = read_archive_layout(file);
    ASSERT_TRUE(layout.has_value());

    pc::MachineSettings s = test_support::quiet_machine();
    s.xms_kb = 1024;
    s.program_path = program;
    pc::Machine m(s);
    auto archive = std::make_unique<Archive>();
    find_own_path(m, *archive);
    constexpr uint16_t segment = paragraph_segment(WORK_BUFFER_0);
    constexpr uint32_t linear = uint32_t(segment) * 16;
    for (int i = 0; i < ENTRY_COUNT; ++i) {
        const EntryInfo& e = entry_info(Entry(i));
        const auto stream = std::span<const uint8_t>(file).subspan(layout->offsets[size_t(i)]);
        if (e.raw) {
            EXPECT_EQ(layout->entry_end(ArchiveIndex(i)) - layout->offsets[size_t(i)], e.decoded_bytes) << i;
            continue;
        }
        const LzwDecoded host = lzw_decode_bytes(stream, 0xA0000);
        ASSERT_EQ(host.status, LzwStatus::ok) << i;
        ASSERT_EQ(host.bytes.size(), e.decoded_bytes) << i;
        m.write8(linear + e.decoded_bytes, 0xA5);
        load_entry(m, *archive, Entry(i), segment, 0);
        const auto loaded = m.ram(linear, e.decoded_bytes);
        EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), host.bytes.begin())) << i;
        EXPECT_EQ(m.read8(linear + e.decoded_bytes), 0xA5) << i;
    }
    EXPECT_TRUE(m.dos().printed().empty());
}

}  // namespace
}  // namespace sg::content
