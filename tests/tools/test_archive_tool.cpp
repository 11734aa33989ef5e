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
        cols >> index >> name >> offset >> stored >> decoded;
        ASSERT_EQ(index, rows) << line;
        const content::EntryInfo& e = content::entry_info(Entry(index));
        EXPECT_EQ(name, e.name) << line;
        if (e.raw) {
            EXPECT_NE(line.find("raw"), std::string::npos) << line;
        } else {
            EXPECT_EQ(decoded, std::to_string(e.decoded_bytes)) << line;
            // An entry is blank exactly when nothing makes it yet.
            EXPECT_EQ(line.find("blank") != std::string::npos, !content::has_generator(Entry(index))) << line;
        }
        ++rows;
    }
    EXPECT_EQ(rows, content::ENTRY_COUNT);
}

TEST(ArchiveTool, ExtractGivesTheDecodedEntryAsTheGeneratorMakesIt) {
    TempDir dir;
    for (int n : {0, 24, 31}) {
        const fs::path out = dir.path / ("entry" + std::to_string(n));
        ASSERT_EQ(run_tool("extract " + std::to_string(n) + " " + q(out) + " --from " + q(SHOW)).status, 0) << n;
        EXPECT_EQ(read_bytes(out), content::make_entry(Entry(n))) << n;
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
