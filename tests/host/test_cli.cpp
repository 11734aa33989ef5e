// The command-line conventions both programs share, and sandglass-archive's
// command lines checked by them (the built tool, run as a user would).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cli/option_parser.h"
#include "cli/output_file.h"
#include "host/record/process.h"
#include "program/exit_status.h"

namespace sg::cli {
namespace {

namespace fs = std::filesystem;

constexpr OptionSpec SPECS[] = {
    {"help", 'h', "", "help"},
    {"from", 0, "PATH", "where from"},
    {"generate", 0, "", "make it"},
};

TEST(OptionParser, LongShortInlineAndPlainArguments) {
    const std::vector<std::string> args = {"3", "--from=a=b", "out", "-h", "--generate", "--from", "-", "-"};
    const ParsedLine line = parse_options(args, SPECS, true);
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_EQ(line.positional, (std::vector<std::string>{"3", "out", "-"}));
    ASSERT_EQ(line.options.size(), 4u);
    EXPECT_EQ(line.options[0].spec, 1u);
    EXPECT_EQ(line.options[0].value, "a=b");
    EXPECT_EQ(line.options[1].spec, 0u);
    EXPECT_EQ(line.options[2].spec, 2u);
    EXPECT_EQ(line.options[3].value, "-");  // a value may look like anything
    EXPECT_TRUE(line.has(0));
}

TEST(OptionParser, DoubleDashEndsTheOptions) {
    const std::vector<std::string> args = {"--generate", "--", "--from", "-h"};
    const ParsedLine line = parse_options(args, SPECS, true);
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_EQ(line.positional, (std::vector<std::string>{"--from", "-h"}));
    EXPECT_EQ(line.options.size(), 1u);
}

TEST(OptionParser, BadLinesNameTheProblem) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"-hh"}, "unknown option -hh"},
        {{"--from"}, "--from needs a value (PATH)"},
        {{"--generate=yes"}, "--generate takes no value"},
        {{"--help=1"}, "--help takes no value"},
    };
    for (const auto& [args, mention] : cases) {
        const ParsedLine line = parse_options(args, SPECS, true);
        EXPECT_FALSE(line.ok()) << args[0];
        EXPECT_NE(line.error.find(mention), std::string::npos) << args[0] << " -> " << line.error;
    }
    const std::vector<std::string> plain = {"3"};
    EXPECT_NE(parse_options(plain, SPECS, false).error.find("unexpected argument '3'"), std::string::npos);
}

TEST(OptionParser, WholeNumbersAreDigitsInRange) {
    const std::pair<const char*, std::optional<long long>> cases[] = {
        {"0", 0},       {"68", 68},      {"007", 7},     {"69", std::nullopt}, {"", std::nullopt},
        {" 3", std::nullopt}, {"3 ", std::nullopt}, {"+3", std::nullopt}, {"-0", std::nullopt},
        {"3.0", std::nullopt}, {"0x3", std::nullopt}, {"1e1", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_whole_number(text, 0, 68), want) << "'" << text << "'";
}

TEST(OptionParser, DecimalsArePlainDigitsWithOnePoint) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"5", 5.0},           {"0.5", 0.5},          {"12.25", 12.25},     {"007", 7.0},
        {"", std::nullopt},   {".5", std::nullopt},  {"5.", std::nullopt}, {" 5", std::nullopt},
        {"5 ", std::nullopt}, {"+5", std::nullopt},  {"-5", std::nullopt}, {"1e3", std::nullopt},
        {"1e-9", std::nullopt}, {"0x10", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
        {"1.2.3", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_decimal(text), want) << "'" << text << "'";
}

TEST(OptionParser, LongHelpWrapsAtWordsWithin80Columns) {
    constexpr OptionSpec LONG[] = {{"gus-base", 0, "HEX",
                                    "the sound card's base port: 210, 220, 230, 240, 250 or 260, and a few more "
                                    "words to pass the edge"}};
    const std::string help = options_help(LONG, 30);
    EXPECT_EQ(help,
              "      --gus-base HEX          the sound card's base port: 210, 220, 230, 240,\n"
              "                              250 or 260, and a few more words to pass the edge\n");
}

TEST(OptionParser, HelpShowsShortFormsAndValues) {
    const std::string help = options_help(SPECS, 24);
    EXPECT_EQ(help,
              "  -h, --help            help\n"
              "      --from PATH       where from\n"
              "      --generate        make it\n");
}

// ---- output files ---------------------------------------------------------------------

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

size_t temporaries_in(const fs::path& dir) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().rfind(".", 0) == 0;
    return n;
}

// An output replaces its file only on commit(); given up (dropped, a failed
// write, an interrupt's clean-up) it leaves the old bytes and no temporary.
TEST(OutputFile, ReplacesTheFileOnlyWhenCommitted) {
    const fs::path dir = fs::temp_directory_path() / ("sg_output_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path target = dir / "out.bin";
    enum class End { commit, drop, pending_removed };
    for (const End end : {End::commit, End::drop, End::pending_removed}) {
        std::ofstream(target) << "old";
        fs::permissions(target, fs::perms(0640));
        std::string error;
        auto out = OutputFile::open(target.string(), error);
        ASSERT_TRUE(out) << error;
        EXPECT_FALSE(out->direct());
        EXPECT_TRUE(out->seekable());
        ASSERT_TRUE(out->write("new bytes", 9));
        ASSERT_TRUE(out->write_at(0, "N", 1));
        EXPECT_EQ(file_text(target), "old") << "nothing shows before the commit";
        EXPECT_EQ(temporaries_in(dir), 1u);
        if (end == End::commit) {
            ASSERT_TRUE(out->commit()) << out->error();
            EXPECT_EQ(file_text(target), "New bytes");
            EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640)) << "the old file's permissions";
        } else {
            if (end == End::pending_removed) remove_pending_outputs();  // as a signal handler would
            out.reset();
            EXPECT_EQ(file_text(target), "old");
        }
        EXPECT_EQ(temporaries_in(dir), 0u);
    }
    // A link stays a link; the file it names is replaced. A fifo is written
    // as it is.
    fs::create_symlink("out.bin", dir / "link");
    std::string error;
    auto via_link = OutputFile::open((dir / "link").string(), error);
    ASSERT_TRUE(via_link && via_link->write("linked", 6) && via_link->commit());
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(file_text(target), "linked");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::thread reader([&] { EXPECT_EQ(file_text(dir / "fifo"), "piped"); });
    auto fifo = OutputFile::open((dir / "fifo").string(), error);
    ASSERT_TRUE(fifo);
    EXPECT_TRUE(fifo->direct());
    EXPECT_FALSE(fifo->seekable());
    EXPECT_TRUE(fifo->write("piped", 5) && fifo->commit());
    reader.join();
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    // What cannot be made says so in one line.
    EXPECT_FALSE(OutputFile::open((dir / "no" / "x").string(), error));
    EXPECT_EQ(error, "cannot write " + (dir / "no" / "x").string() + ": No such file or directory");
    EXPECT_FALSE(OutputFile::open(dir.string(), error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos);
    fs::remove_all(dir);
}

TEST(OutputFile, ANameFitsItsFormatBySuffixInAnyCase) {
    EXPECT_TRUE(output_name_fits("a.png", ".png"));
    EXPECT_TRUE(output_name_fits("dir.x/A.PNG", ".png"));
    EXPECT_TRUE(output_name_fits("-", ".png"));
    EXPECT_TRUE(output_name_fits("/dev/null", ".png")) << "a device takes any format";
    EXPECT_FALSE(output_name_fits("a.jpg", ".png"));
    EXPECT_FALSE(output_name_fits("png", ".png"));
    EXPECT_FALSE(output_name_fits(".png", ".png")) << "a hidden name, not a suffix";
    EXPECT_FALSE(output_name_fits("a.png.part", ".png"));
}

// ---- sandglass-archive's command lines ---------------------------------------------

struct Ran {
    int status = -1;
    std::string out, err;
};

Ran run_archive_tool(const std::vector<std::string>& args, const fs::path& dir) {
    std::vector<std::string> argv = {std::string(SANDGLASS_BINARY_DIR) + "/sandglass-archive"};
    argv.insert(argv.end(), args.begin(), args.end());
    const fs::path out = dir / "stdout", err = dir / "stderr";
    const std::string cmd_out = out.string(), cmd_err = err.string();
    std::vector<std::string> sh = {"sh", "-c", "out=$0 err=$1; shift; exec \"$@\" >\"$out\" 2>\"$err\"", cmd_out, cmd_err};
    sh.insert(sh.end(), argv.begin(), argv.end());
    const sg::host::SpawnedProcess p = sg::host::spawn_process(sh, {});
    Ran r;
    if (!p.error.empty()) return r;
    r.status = sg::host::wait_process(p.pid);
    auto slurp = [](const fs::path& f) {
        std::ifstream in(f);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

class ArchiveToolLine : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sg_cli_archive_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (!fs::exists(std::string(SANDGLASS_BINARY_DIR) + "/sandglass-archive"))
            GTEST_SKIP() << "sandglass-archive is not built";
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(ArchiveToolLine, BadLinesEndWith64AndNameTheProblem) {
    const std::string out = (dir_ / "x").string();
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "Usage: sandglass-archive COMMAND"},
        {{"bogus"}, "unknown command 'bogus'"},
        {{"list", "--bogus"}, "unknown option --bogus"},
        {{"list", "a", "b"}, "expected [FILE | --from ARCHIVE_EXE]"},
        {{"list", "a", "--from", "b"}, "give the archive as FILE or with --from, not both"},
        {{"extract", "", out}, "'' is not an entry number 0..68"},
        {{"extract", " 3", out}, "' 3' is not an entry number"},
        {{"extract", "+3", out}, "'+3' is not an entry number"},
        {{"extract", "69", out}, "'69' is not an entry number"},
        {{"extract", "3"}, "expected N FILE"},
        {{"extract", "3", out, "--from"}, "--from needs a value"},
        {{"export-png", "4", out, "--from", "sandglass", "--generate"}, "--from and --generate exclude each other"},
        {{"render-module", "0", out}, "entry 0 (part2mo.lz) is not a song"},
        {{"export-module", "4", out}, "is not a song"},
        {{"module-info", "31"}, "is not a song"},
        {{"render-module", "3", out, "--seconds", "0"}, "--seconds: '0'"},
        {{"render-module", "3", out, "--seconds=1e9"}, "--seconds: '1e9'"},
        // Numbers as sandglass takes them: plain decimals, nothing C's strtod would also read.
        {{"render-module", "3", out + ".wav", "--seconds", "1e3"}, "--seconds: '1e3'"},
        {{"render-module", "3", out + ".wav", "--seconds", "0x10"}, "--seconds: '0x10'"},
        {{"render-module", "3", out + ".wav", "--seconds", " 5"}, "--seconds: ' 5'"},
        {{"render-module", "3", out + ".wav", "--seconds", "1e-9"}, "--seconds: '1e-9'"},
        {{"render-module", "3", out + ".wav", "--seconds", "0.0001"}, "--seconds: '0.0001'"},
        {{"render-module", "3", out + ".wav", "--seconds", "inf"}, "--seconds: 'inf'"},
        {{"render-module", "3", out + ".wav", "--seconds", "3600.5"}, "--seconds: '3600.5'"},
        // Each output's suffix says its format.
        {{"render-module", "3", out + ".mp3"}, "must end in .wav"},
        {{"export-module", "3", out + ".mod"}, "must end in .s3m or .xm"},
        {{"export-png", "4", out + ".jpg"}, "must end in .png"},
        {{"pack", "a", "b"}, "expected BARE_EXE STREAMS_DIR OUT"},
    };
    for (const auto& [args, mention] : cases) {
        const Ran r = run_archive_tool(args, dir_);
        const std::string line = args.empty() ? "(nothing)" : args[0] + " " + (args.size() > 1 ? args[1] : "");
        EXPECT_EQ(r.status, EXIT_USAGE) << line;
        EXPECT_NE(r.err.find(mention), std::string::npos) << line << " -> " << r.err;
        for (const char* suffix : {"", ".wav", ".mp3", ".mod", ".jpg"})
            EXPECT_FALSE(fs::exists(out + suffix)) << line;
    }
}

TEST_F(ArchiveToolLine, HelpAndVersionForTheToolAndEachCommand) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"help"}}) {
        const Ran r = run_archive_tool(args, dir_);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_NE(r.out.find("render-module"), std::string::npos) << args[0];
    }
    for (const char* v : {"--version", "-V"}) {
        const Ran r = run_archive_tool({v}, dir_);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string("sandglass-archive ") + version() + "\n");
    }
    for (const char* command : {"list", "extract", "export-png", "render-module", "pack"}) {
        const Ran r = run_archive_tool({command, "--help"}, dir_);
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.out.find(std::string("Usage: sandglass-archive ") + command), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("-h, --help"), std::string::npos) << command;
    }
}

// Both programs' help: "Usage:" first, every line within 80 columns, the
// tool's each command's too; sandglass's lists every exit status.
TEST_F(ArchiveToolLine, HelpOfBothProgramsFits80ColumnsAndSaysUsageAlike) {
    const std::string show = std::string(SANDGLASS_BINARY_DIR) + "/sandglass";
    std::vector<std::pair<std::string, std::string>> helps;  // what, text
    helps.emplace_back("sandglass-archive --help", run_archive_tool({"--help"}, dir_).out);
    for (const char* command : {"list", "extract", "export-module", "module-info", "render-module", "export-png",
                                "pack", "lzw-decode"})
        helps.emplace_back(command, run_archive_tool({command, "--help"}, dir_).out);
    if (fs::exists(show)) {
        const std::vector<std::string> sh = {"sh", "-c", "exec \"$0\" --help >\"$1\"", show, (dir_ / "help").string()};
        const sg::host::SpawnedProcess p = sg::host::spawn_process(sh, {});
        ASSERT_TRUE(p.error.empty());
        ASSERT_EQ(sg::host::wait_process(p.pid), 0);
        std::ifstream in(dir_ / "help");
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        for (const char* status : {"(0 ", " 1 ", " 2 ", " 3 ", " 4 ", " 64 ", " 130 "})
            EXPECT_NE(text.find(status), std::string::npos) << "exit status" << status;
        helps.emplace_back("sandglass --help", text);
    }
    for (const auto& [what, text] : helps) {
        EXPECT_EQ(text.rfind("Usage: ", 0), 0u) << what;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 80u) << what << ": " << text.substr(start, end - start);
    }
}

TEST_F(ArchiveToolLine, FromTakesEitherFormAndADirectoryIsAClearError) {
    const std::string archive = std::string(SANDGLASS_BINARY_DIR) + "/sandglass";
    const fs::path a = dir_ / "a.bin", b = dir_ / "b.bin";
    EXPECT_EQ(run_archive_tool({"extract", "4", a.string(), "--from=" + archive}, dir_).status, 0);
    EXPECT_EQ(run_archive_tool({"extract", "4", b.string(), "--from", archive}, dir_).status, 0);
    EXPECT_EQ(fs::file_size(a), 64'000u);
    EXPECT_EQ(fs::file_size(a), fs::file_size(b));

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"list", dir_.string()}, {"extract", "4", (dir_ / "c.bin").string(), "--from", dir_.string()}}) {
        const Ran r = run_archive_tool(args, dir_);
        EXPECT_EQ(r.status, 3) << args[0];
        EXPECT_NE(r.err.find(dir_.string() + " is a directory"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace sg::cli
