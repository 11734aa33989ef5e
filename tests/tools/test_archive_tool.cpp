// sandglass-archive's commands as a user runs them, on the built show: list
// reports every entry against the catalogue, extract gives an entry's decoded
// bytes, export-png writes a picture of the entry's geometry, pack rebuilds the
// show byte for byte, and a damaged archive is reported, not taken as good.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "content/entries.h"

namespace sg {
namespace {

namespace fs = std::filesystem;
const fs::path BUILD = SANDGLASS_BINARY_DIR;
const fs::path TOOL = BUILD / "sandglass-archive";
const fs::path SHOW = BUILD / "sandglass";

struct TempDir {
    fs::path path;
    TempDir() {
        char pattern[] = "/tmp/sandglass-archive-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

struct ToolRun {
    int status;
    std::string out;
};

// The tool with these arguments; standard output kept, standard error dropped.
ToolRun run_tool(const std::string& args) {
    const std::string command = "'" + TOOL.string() + "' " + args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    ToolRun r{-1, {}};
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::vector<uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(ArchiveTool, ListShowsEveryEntryWithItsCatalogueSize) {
    const ToolRun r = run_tool("list " + q(SHOW));
    ASSERT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);  // the heading
    int rows = 0;
    while (std::getline(lines, line)) {
        std::istringstream cols(line);
        int index = -1;
        std::string name;
        long offset = 0, stored = 0;
        std::string decoded;
        std::string kind, check;
        cols >> index >> name >> offset >> stored >> decoded >> kind >> check;
        if (index == -1) break;  // the closing line, if any
        ASSERT_EQ(index, rows) << line;
        const content::EntryInfo& e = content::entry_info(index);
        EXPECT_EQ(name, e.name) << line;
        EXPECT_EQ(decoded, std::to_string(e.decoded_bytes)) << line;
        EXPECT_EQ(check.rfind("intact", 0), 0u) << line;
        EXPECT_EQ(line.find("raw") != std::string::npos, e.raw) << line;
        if (!e.raw) {
            // An entry is blank exactly when nothing makes it yet.
            EXPECT_EQ(line.find("blank") != std::string::npos, !content::has_generator(index)) << line;
        }
        ++rows;
    }
    EXPECT_EQ(rows, content::ENTRY_COUNT);
    // The same archive named with --from, as the other commands take it.
    EXPECT_EQ(run_tool("list --from " + q(SHOW)).out, r.out);
    EXPECT_EQ(run_tool("list " + q(SHOW) + " --from " + q(SHOW)).status, 64);
}

TEST(ArchiveTool, ListGivesEachEntrysKind) {
    const ToolRun r = run_tool("list " + q(SHOW));
    ASSERT_EQ(r.status, 0);
    const struct {
        const char* row;
        const char* kind;
    } cases[] = {{"    0 ", "object"}, {"    3 ", "song"},  {"    4 ", "picture"},
                 {"    7 ", "bit-plane"}, {"   10 ", "sprite"}, {"   31 ", "other"}};
    for (const auto& c : cases) {
        const size_t at = r.out.find(std::string("\n") + c.row);
        ASSERT_NE(at, std::string::npos) << c.row;
        const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
        EXPECT_NE(line.find(std::string("  ") + c.kind + " "), std::string::npos) << line;
    }
}

// Two sprites of other sizes swapped decode fine; the check in the archive
// says neither is the entry it stands for, as does a stream that still
// decodes to its size. list fails, extract refuses and writes nothing.
TEST(ArchiveTool, EntriesThatDecodeButAreNotTheirsAreDamaged) {
    TempDir dir;
    const std::vector<uint8_t> show = read_bytes(SHOW);
    auto offset = [&](int i) { return le32(show, show.size() - 4 * size_t(i + 1)); };
    // Entry 11's stream first, then entry 10's, with the offsets to match.
    std::vector<uint8_t> swapped(show.begin(), show.begin() + offset(10));
    swapped.insert(swapped.end(), show.begin() + offset(11), show.begin() + offset(12));
    swapped.insert(swapped.end(), show.begin() + offset(10), show.begin() + offset(11));
    swapped.insert(swapped.end(), show.begin() + offset(12), show.end());
    const uint32_t new11 = offset(10) + (offset(12) - offset(11));
    for (int b = 0; b < 4; ++b) swapped[swapped.size() - 4 * 12 + size_t(b)] = uint8_t(new11 >> (8 * b));
    const fs::path damaged = dir.path / "swapped";
    std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(swapped.data()), std::streamsize(swapped.size()));

    const ToolRun list = run_tool("list " + q(damaged));
    EXPECT_EQ(list.status, 3);
    for (const char* row : {"\n   10 ", "\n   11 "}) {
        const size_t at = list.out.find(row);
        ASSERT_NE(at, std::string::npos) << list.out;
        EXPECT_NE(list.out.substr(at, list.out.find('\n', at + 1) - at).find("damaged"), std::string::npos) << list.out;
    }
    EXPECT_NE(list.out.find("\n   12 "), std::string::npos);
    EXPECT_EQ(list.out.find("damaged", list.out.find("\n   12 ")), std::string::npos) << "only the two";

    const fs::path out = dir.path / "entry10";
    EXPECT_EQ(run_tool("extract 10 " + q(out) + " --from " + q(damaged)).status, 3);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(run_tool("extract 12 " + q(out) + " --from " + q(damaged)).status, 0);
    EXPECT_EQ(read_bytes(out), content::make_entry(12));
}

TEST(ArchiveTool, ExtractGivesTheDecodedEntryAsTheGeneratorMakesIt) {
    TempDir dir;
    for (int n : {0, 24, 31}) {
        const fs::path out = dir.path / ("entry" + std::to_string(n));
        ASSERT_EQ(run_tool("extract " + std::to_string(n) + " " + q(out) + " --from " + q(SHOW)).status, 0) << n;
        EXPECT_EQ(read_bytes(out), content::make_entry(n)) << n;
    }
}

TEST(ArchiveTool, ExportPngWritesAPictureOfTheEntrysShape) {
    TempDir dir;
    const struct {
        int entry;
        uint32_t width, height;
    } cases[] = {
        {4, 320, 200},    // the logo picture
        {24, 128, 168},   // the largest sprite
        {33, 320, 1000},  // five lens frames one below the other
        {0, 1280, 400},   // an object as a sheet of eight views
    };
    for (const auto& c : cases) {
        const fs::path out = dir.path / ("e" + std::to_string(c.entry) + ".png");
        ASSERT_EQ(run_tool("export-png " + std::to_string(c.entry) + " " + q(out) + " --from " + q(SHOW)).status, 0)
            << c.entry;
        const std::vector<uint8_t> png = read_bytes(out);
        ASSERT_GT(png.size(), 33u) << c.entry;
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
        auto be32 = [&](size_t at) { return uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
        EXPECT_EQ(be32(16), c.width) << c.entry;
        EXPECT_EQ(be32(20), c.height) << c.entry;
    }
    // A song is no picture.
    EXPECT_NE(run_tool("export-png 3 " + q(dir.path / "song.png") + " --from " + q(SHOW)).status, 0);
    EXPECT_FALSE(fs::exists(dir.path / "song.png"));
}

TEST(ArchiveTool, PackRebuildsTheShowByteForByte) {
    TempDir dir;
    // The program alone is what comes before entry 0's stream (the last word).
    const std::vector<uint8_t> show = read_bytes(SHOW);
    const std::vector<uint8_t> bare(show.begin(), show.begin() + le32(show, show.size() - 4));
    std::ofstream(dir.path / "bare", std::ios::binary).write(reinterpret_cast<const char*>(bare.data()), std::streamsize(bare.size()));
    const fs::path out = dir.path / "again";
    ASSERT_EQ(run_tool("pack " + q(dir.path / "bare") + " " + q(BUILD / "content") + " " + q(out)).status, 0);
    EXPECT_EQ(read_bytes(out), show);
}

TEST(ArchiveTool, ADamagedEntryIsReportedAndFailsTheList) {
    TempDir dir;
    std::vector<uint8_t> show = read_bytes(SHOW);
    // Entry 4's stream starts at the offset in the 5th word from the end.
    const uint32_t offset = le32(show, show.size() - 4 * 5);
    for (size_t i = offset + 100; i < offset + 400; ++i) show[i] = 0xFF;
    const fs::path damaged = dir.path / "damaged";
    std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(show.data()), std::streamsize(show.size()));
    const ToolRun r = run_tool("list " + q(damaged));
    EXPECT_NE(r.status, 0);
    std::istringstream lines(r.out);
    std::string line;
    bool reported = false;
    while (std::getline(lines, line))
        if (line.rfind("    4 ", 0) == 0) reported = line.find("damaged") != std::string::npos;
    EXPECT_TRUE(reported) << r.out;
}

}  // namespace
}  // namespace sg
