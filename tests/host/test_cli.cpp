// The command-line conventions both programs share, and sandglass-archive's
// command lines checked by them (the built tool, run as a user would).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/option_parser.h"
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

TEST(OptionParser, HelpShowsShortFormsAndValues) {
    const std::string help = options_help(SPECS, 24);
    EXPECT_EQ(help,
              "  -h, --help            help\n"
              "      --from PATH       where from\n"
              "      --generate        make it\n");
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
        {{}, "usage: sandglass-archive COMMAND"},
        {{"bogus"}, "unknown command 'bogus'"},
        {{"list", "--bogus"}, "unknown option --bogus"},
        {{"list", "a", "b"}, "expected [FILE]"},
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
        {{"pack", "a", "b"}, "expected BARE_EXE STREAMS_DIR OUT"},
    };
    for (const auto& [args, mention] : cases) {
        const Ran r = run_archive_tool(args, dir_);
        const std::string line = args.empty() ? "(nothing)" : args[0] + " " + (args.size() > 1 ? args[1] : "");
        EXPECT_EQ(r.status, EXIT_USAGE) << line;
        EXPECT_NE(r.err.find(mention), std::string::npos) << line << " -> " << r.err;
        EXPECT_FALSE(fs::exists(out)) << line;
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
        EXPECT_NE(r.out.find(std::string("usage: sandglass-archive ") + command), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("-h, --help"), std::string::npos) << command;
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
