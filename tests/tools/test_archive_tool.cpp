// sandglass-archive's commands as a user runs them, on the built show: list
// reports every entry against the catalogue, extract gives an entry's decoded
// bytes, export-png writes a picture of the entry's geometry, pack rebuilds the
// show byte for byte, and a damaged archive is reported, not taken as good.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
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
        const content::EntryInfo& e = content::entry_info(Entry(index));
        EXPECT_EQ(name, e.name) << line;
        EXPECT_EQ(decoded, std::to_string(e.decoded_bytes)) << line;
        EXPECT_EQ(check.rfind("intact", 0), 0u) << line;
        EXPECT_EQ(line.find("raw") != std::string::npos, e.raw) << line;
        if (!e.raw) {
            // An entry is blank exactly when nothing makes it yet.
            EXPECT_EQ(line.find("blank") != std::string::npos, !content::has_generator(Entry(index))) << line;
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
    EXPECT_EQ(read_bytes(out), content::make_entry(Entry::sprite_2));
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

namespace sg {
namespace {

// The command's status as the shell sees it (128 + a signal that ended it).
int shell_status(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether a dot-file temporary of `name` lies in `dir`.
bool temporary_left(const fs::path& dir, const std::string& name) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("." + name + ".", 0) == 0) return true;
    return false;
}

// A small tmpfs at `at`, full but for nothing: needs root.
struct FullDisk {
    fs::path at;
    bool mounted = false;
    explicit FullDisk(const fs::path& where) : at(where) {
        fs::create_directories(at);
        mounted = std::system(("mount -t tmpfs -o size=64k tmpfs '" + at.string() + "' 2>/dev/null").c_str()) == 0;
    }
    void fill() const {
        std::ofstream f(at / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (f.write(block.data(), std::streamsize(block.size())) && f.flush()) {
        }
    }
    ~FullDisk() {
        if (mounted) std::system(("umount '" + at.string() + "'").c_str());
    }
};

// Every output of the tool replaces what was at its path only when the
// command succeeds: a damaged archive, a full disk or an interrupt leave the
// old bytes and no temporary; a fifo gets the bytes and stays a fifo.
TEST(ArchiveTool, AFailingCommandLeavesTheExistingOutputAsItWas) {
    TempDir dir;
    std::vector<uint8_t> damaged = read_bytes(SHOW);
    for (int i : {3, 4, 24})  // each command's entry, its stream overwritten
        for (uint32_t k = 100; k < 400; ++k) damaged[le32(damaged, damaged.size() - 4 * size_t(i + 1)) + k] = 0xFF;
    std::ofstream(dir.path / "damaged", std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
    struct Kind {
        const char* file;
        std::string command;  // with FILE and ARCHIVE to fill in
    };
    const Kind kinds[] = {
        {"e.bin", "extract 24 FILE --from ARCHIVE"},
        {"e.png", "export-png 4 FILE --from ARCHIVE"},
        {"e.s3m", "export-module 3 FILE --from ARCHIVE"},
        {"e.wav", "render-module 3 FILE --seconds 20 --from ARCHIVE"},
    };
    FullDisk disk(dir.path / "small");
    for (const Kind& k : kinds) {
        auto line = [&](const fs::path& file, const fs::path& archive) {
            std::string c = k.command;
            c.replace(c.find("FILE"), 4, q(file));
            c.replace(c.find("ARCHIVE"), 7, q(archive));
            return "'" + TOOL.string() + "' " + c + " 2>/dev/null";
        };
        const fs::path target = dir.path / k.file;
        {
            SCOPED_TRACE(std::string(k.file) + ": a damaged archive");
            std::ofstream(target) << "old bytes";
            EXPECT_EQ(shell_status(line(target, dir.path / "damaged")), 3);
            EXPECT_TRUE(read_bytes(target) == std::vector<uint8_t>(std::begin("old bytes"), std::end("old bytes") - 1));
            EXPECT_FALSE(temporary_left(dir.path, k.file));
        }
        if (disk.mounted) {
            SCOPED_TRACE(std::string(k.file) + ": a full disk");
            const fs::path on_disk = disk.at / k.file;
            std::ofstream(on_disk) << "old bytes";
            disk.fill();
            EXPECT_EQ(shell_status(line(on_disk, SHOW)), 3);
            EXPECT_TRUE(read_bytes(on_disk) == std::vector<uint8_t>(std::begin("old bytes"), std::end("old bytes") - 1));
            EXPECT_FALSE(temporary_left(disk.at, k.file));
            fs::remove(disk.at / "filler");
            fs::remove(on_disk);
        }
        {
            SCOPED_TRACE(std::string(k.file) + ": a fifo");
            const fs::path fifo = dir.path / ("fifo-" + std::string(k.file));
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            const fs::path got = dir.path / "from-fifo";
            EXPECT_EQ(shell_status("cat " + q(fifo) + " > " + q(got) + " & " + line(fifo, SHOW) + "; s=$?; wait; exit $s"), 0);
            EXPECT_TRUE(fs::is_fifo(fifo));
            EXPECT_GT(fs::file_size(got), 8u);
        }
    }
    // An interrupt: render-module of an hour runs long enough to be caught.
    const fs::path target = dir.path / "long.wav";
    std::ofstream(target) << "old bytes";
    EXPECT_EQ(shell_status("'" + TOOL.string() + "' render-module 3 " + q(target) +
                           " --seconds 3600 2>/dev/null & p=$!; sleep 0.5; kill -INT $p; wait $p"),
              128 + SIGINT);
    EXPECT_TRUE(read_bytes(target) == std::vector<uint8_t>(std::begin("old bytes"), std::end("old bytes") - 1));
    EXPECT_FALSE(temporary_left(dir.path, "long.wav"));
}

// pack: a device node or a link is not replaced by a regular file (the link's
// file is); a failed pack leaves no temporary and touches no X.tmp.
TEST(ArchiveTool, PackWritesThroughDevicesAndLinksAndLeavesNoTemporary) {
    TempDir dir;
    const std::vector<uint8_t> show = read_bytes(SHOW);
    const std::vector<uint8_t> bare(show.begin(), show.begin() + le32(show, show.size() - 4));
    std::ofstream(dir.path / "bare", std::ios::binary).write(reinterpret_cast<const char*>(bare.data()), std::streamsize(bare.size()));
    auto pack = [&](const fs::path& out) {
        return shell_status("'" + TOOL.string() + "' pack " + q(dir.path / "bare") + " " + q(BUILD / "content") + " " +
                            q(out) + " 2>/dev/null");
    };
    std::ofstream(dir.path / "real") << "old";
    fs::create_symlink("real", dir.path / "link");
    EXPECT_EQ(pack(dir.path / "link"), 0);
    EXPECT_TRUE(fs::is_symlink(dir.path / "link"));
    EXPECT_TRUE(read_bytes(dir.path / "real") == show);

    if (mknod((dir.path / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {  // as /dev/null
        EXPECT_EQ(pack(dir.path / "null"), 0);
        EXPECT_TRUE(fs::is_character_file(dir.path / "null"));
    }
    std::ofstream(dir.path / "out.tmp") << "unrelated";
    fs::create_directory(dir.path / "out");
    EXPECT_EQ(pack(dir.path / "out"), 3) << "a directory is no file to write";
    EXPECT_TRUE(read_bytes(dir.path / "out.tmp") == std::vector<uint8_t>({'u', 'n', 'r', 'e', 'l', 'a', 't', 'e', 'd'}));
    FullDisk disk(dir.path / "small");
    if (disk.mounted) {
        disk.fill();
        EXPECT_EQ(pack(disk.at / "x"), 3);
        EXPECT_FALSE(fs::exists(disk.at / "x"));
        EXPECT_FALSE(fs::exists(disk.at / "x.tmp"));
        EXPECT_FALSE(temporary_left(disk.at, "x"));
    }
}

// A WAV to standard output streams with the largest sizes; one to a file has
// its real sizes; the samples are the same. An exported song carries a title.
TEST(ArchiveTool, RenderModuleStreamsItsWavAndSongsHaveTitles) {
    TempDir dir;
    ASSERT_EQ(shell_status("'" + TOOL.string() + "' render-module 3 - --seconds 2 2>/dev/null | cat > " +
                           q(dir.path / "piped.wav")),
              0);
    ASSERT_EQ(run_tool("render-module 3 " + q(dir.path / "file.wav") + " --seconds 2").status, 0);
    const std::vector<uint8_t> piped = read_bytes(dir.path / "piped.wav"), file = read_bytes(dir.path / "file.wav");
    ASSERT_EQ(piped.size(), 44u + 2u * 44'100u * 4u);
    ASSERT_EQ(file.size(), piped.size());
    EXPECT_EQ(le32(piped, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le32(piped, 40), 0xFFFFFFFFu - 36);
    EXPECT_EQ(le32(file, 4), 36u + 2u * 44'100u * 4u);
    EXPECT_EQ(le32(file, 40), 2u * 44'100u * 4u);
    EXPECT_TRUE(std::equal(piped.begin() + 44, piped.end(), file.begin() + 44));

    for (const char* name : {"song.s3m", "song.XM"}) {
        ASSERT_EQ(run_tool("export-module 58 " + q(dir.path / name)).status, 0) << name;
        const std::vector<uint8_t> song = read_bytes(dir.path / name);
        const size_t at = std::string(name).ends_with("XM") ? 17 : 0;  // XM: after "Extended Module: "
        ASSERT_GT(song.size(), at + 20);
        EXPECT_EQ(std::string(song.begin() + long(at), song.begin() + long(at) + 17), "Sandglass: song 2") << name;
    }
}

// export-png to a full disk says so in one line, the tool's own.
TEST(ArchiveTool, ExportPngToAFullDiskSaysSoInOneLine) {
    TempDir dir;
    const fs::path err = dir.path / "err";
    EXPECT_EQ(shell_status("'" + TOOL.string() + "' export-png 4 /dev/full 2> " + q(err)), 3);
    const std::vector<uint8_t> text = read_bytes(err);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << std::string(text.begin(), text.end());
    EXPECT_EQ(std::string(text.begin(), text.end()).rfind("sandglass-archive: cannot write /dev/full", 0), 0u);
}

}  // namespace
}  // namespace sg
