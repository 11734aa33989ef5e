// The command line: every option's good and bad forms.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/options.h"
#include "pc/machine.h"

namespace sg::host {
namespace {

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

ParseResult parse(const std::string& line) {
    const auto args = split(line);
    return parse_command_line(args);
}

struct Good {
    const char* line;
    std::function<bool(const Options&)> check;
};

TEST(CommandLine, GoodLines) {
    constexpr uint64_t HZ = pc::PIT_INPUT_HZ;
    const Good cases[] = {
        {"", [](const Options& o) { return !o.offline() && o.scale == 0 && !o.smooth; }},
        {"--protected-mode", [](const Options& o) { return o.machine.protected_mode; }},
        {"--no-xms", [](const Options& o) { return !o.machine.xms_present; }},
        {"--xms-kb 2663", [](const Options& o) { return o.machine.xms_kb == 2663; }},
        {"--xms-kb=0", [](const Options& o) { return o.machine.xms_kb == 0; }},
        {"--xms-kb 65535", [](const Options& o) { return o.machine.xms_kb == 65535; }},
        {"--vesa absent", [](const Options& o) { return o.machine.vesa == pc::VesaKind::absent; }},
        {"--vesa info-fails",
         [](const Options& o) { return o.machine.vesa == pc::VesaKind::info_fails; }},
        {"--vesa no-signature",
         [](const Options& o) { return o.machine.vesa == pc::VesaKind::no_signature; }},
        {"--vesa no-mode", [](const Options& o) { return o.machine.vesa == pc::VesaKind::no_mode; }},
        {"--vesa=window-read-only",
         [](const Options& o) { return o.machine.vesa == pc::VesaKind::window_read_only; }},
        {"--vesa normal", [](const Options& o) { return o.machine.vesa == pc::VesaKind::normal; }},
        {"--vesa-granularity 4", [](const Options& o) { return o.machine.vesa_granularity_kb == 4; }},
        {"--vesa-granularity 1", [](const Options& o) { return o.machine.vesa_granularity_kb == 1; }},
        {"--cpu-speed 0.5", [](const Options& o) { return o.machine.cpu_speed == 0.5; }},
        {"--cpu-speed 2", [](const Options& o) { return o.machine.cpu_speed == 2.0; }},
        {"--clock 12:34:56.78",
         [](const Options& o) { return o.clock_hundredths == ((12 * 60 + 34) * 60 + 56) * 100 + 78; }},
        {"--clock 23:59:59.99", [](const Options& o) { return o.clock_hundredths == 8'639'999u; }},
        {"--clock 00:00:00", [](const Options& o) { return o.clock_hundredths == 0u; }},
        {"--no-gus", [](const Options& o) { return !o.machine.gus_present; }},
        {"--gus-base 220", [](const Options& o) { return o.machine.gus_base == 0x220; }},
        {"--gus-base 0x260", [](const Options& o) { return o.machine.gus_base == 0x260; }},
        {"--monitor multisync", [](const Options& o) { return o.machine.multisync_monitor; }},
        {"--monitor multisync --monitor fixed",
         [](const Options& o) { return !o.machine.multisync_monitor; }},
        {"--headless", [](const Options& o) { return o.headless && o.offline(); }},
        {"--record out.mp4", [](const Options& o) { return o.record_path == "out.mp4" && o.offline(); }},
        {"--until 10s", [=](const Options& o) { return o.until_pit_clocks == 10 * HZ; }},
        {"--until 10", [=](const Options& o) { return o.until_pit_clocks == 10 * HZ; }},  // seconds, as ever
        {"--until zoom",  // a part: its end is known only once the show has run
         [=](const Options& o) { return !o.until_pit_clocks && o.until_at == Where{Where::Kind::step, 0, 11}; }},
        {"--until zoom --until 3.5", [=](const Options& o) { return o.until_pit_clocks == HZ * 7 / 2; }},
        {"--start-at zoom --until 228.5",
         [=](const Options& o) {
             return o.start_at == Where{Where::Kind::step, 0, 11} && o.until_pit_clocks == HZ * 457 / 2;
         }},
        {"--start-at 1:30", [=](const Options& o) { return o.start_at == Where{Where::Kind::time, 90 * HZ, 0}; }},
        {"--list-parts", [](const Options& o) { return o.list_parts; }},
        {"--loop --audio-device USB-Audio",
         [](const Options& o) { return o.loop && o.audio_device == "USB-Audio"; }},
        {"--until 0.5", [=](const Options& o) { return o.until_pit_clocks == HZ / 2; }},
        {"--screenshot 5=a.png --screenshot=0=b=c.png",
         [=](const Options& o) {
             return o.screenshots.size() == 2 && o.screenshots[0].time_pit_clocks == 5 * HZ &&
                    o.screenshots[0].path == "a.png" && o.screenshots[1].time_pit_clocks == 0 &&
                    o.screenshots[1].path == "b=c.png";
         }},
        {"--wav s.wav --headless", [](const Options& o) { return o.wav_path == "s.wav"; }},
        {"--timeline t.txt", [](const Options& o) { return o.timeline_path == "t.txt"; }},
        {"--fullscreen --scale 5 --smooth --exit-at-end",
         [](const Options& o) { return o.fullscreen && o.scale == 5 && o.smooth && o.exit_at_end; }},
        {"--help", [](const Options& o) { return o.help; }},
        {"-h", [](const Options& o) { return o.help; }},
        {"--version", [](const Options& o) { return o.version; }},
        {"-V", [](const Options& o) { return o.version; }},
        {"--record SHOW.MKV", [](const Options& o) { return o.record_path == "SHOW.MKV"; }},
        {"--headless --", [](const Options& o) { return o.headless; }},
        {"--wav /dev/null --timeline /dev/null",
         [](const Options& o) { return o.wav_path == "/dev/null" && o.timeline_path == "/dev/null"; }},
    };
    for (const Good& c : cases) {
        const ParseResult r = parse(c.line);
        EXPECT_TRUE(r.ok()) << c.line << ": " << r.error;
        if (r.ok()) {
            EXPECT_TRUE(c.check(r.options)) << c.line;
        }
    }
}

TEST(CommandLine, BadLinesGiveOneLineNamingTheProblem) {
    const std::pair<const char*, const char*> cases[] = {
        {"--bogus", "--bogus"},
        {"play", "'play'"},
        {"-- --headless", "'--headless'"},
        {"-x", "-x"},
        {"-hV", "-hV"},
        {"--xms-kb", "needs a value"},
        {"--xms-kb -1", "--xms-kb"},
        {"--xms-kb 65536", "--xms-kb"},
        {"--xms-kb 12k", "--xms-kb"},
        {"--xms-kb +12", "--xms-kb"},
        {"--scale 03x", "--scale"},
        {"--vesa vbe3", "--vesa"},
        {"--vesa-granularity 0", "--vesa-granularity"},
        {"--vesa-granularity 3", "--vesa-granularity"},
        {"--vesa-granularity 128", "--vesa-granularity"},
        {"--cpu-speed 0", "--cpu-speed"},
        {"--cpu-speed nan", "--cpu-speed"},
        {"--cpu-speed 1e3", "--cpu-speed"},
        {"--cpu-speed -2", "--cpu-speed"},
        {"--clock 24:00:00.00", "--clock"},
        {"--clock 12:60:00", "--clock"},
        {"--clock 12:00:00.5", "--clock"},
        {"--clock 1:00:00", "--clock"},
        {"--gus-base 245", "--gus-base"},
        {"--gus-base 200", "--gus-base"},
        {"--gus-base 270", "--gus-base"},
        {"--gus-base xyz", "--gus-base"},
        {"--monitor vga", "--monitor"},
        {"--until 0", "--until"},
        {"--until -3", "--until"},
        {"--until inf", "--until"},
        {"--until 100000", "--until: '100000' is more than a day"},
        {"--start-at 14", "--start-at: there is no step 14 (a time needs a decimal point or an s: 14s)"},
        {"--start-at s", "--start-at: 's' could be any of"},
        {"--start-at nowhere", "the parts are 1 clear_work_buffers, 2 rippling logo"},
        {"--start-at 20.0 --until 10.0", "--until must come after --start-at"},
        {"--audio-device=", "empty"},
        {"--screenshot 5", "--screenshot"},
        {"--screenshot 5=", "--screenshot"},
        {"--screenshot x=a.png", "--screenshot"},
        {"--record=", "empty"},
        {"--wav=", "empty"},
        {"--scale 0", "--scale"},
        {"--scale 9", "--scale"},
        {"--headless=yes", "takes no value"},
        {"--headless --record a.mp4", "exclude"},
        {"--record x.avi", "x.avi is none of .mp4, .mkv, .webm or .gif"},
        {"--record x.mov", "none of .mp4, .mkv, .webm or .gif"},
        {"--record mp4", "none of .mp4"},
        {"--record x.mp4.part", "none of .mp4"},
        {"--wav X --timeline X", "--wav and --timeline both write X"},
        {"--wav X.png --screenshot 1=X.png", "--wav and --screenshot both write X.png"},
        {"--screenshot 1=x.jpg", "x.jpg does not end in .png"},
        {"--screenshot 1=x", "x does not end in .png"},
        {"--screenshot 1=a.png --screenshot 2=a.png", "--screenshot and --screenshot both write a.png"},
        {"--record a.mkv --wav ./a.mkv", "--record and --wav both write ./a.mkv"},
        {"--timeline sub/../t.txt --wav t.txt", "--wav and --timeline both write"},
    };
    for (const auto& [line, mention] : cases) {
        const ParseResult r = parse(line);
        EXPECT_FALSE(r.ok()) << line;
        EXPECT_NE(r.error.find(mention), std::string::npos) << line << " -> " << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << line;
    }
}

TEST(CommandLine, ValuesMayStartWithDashesAndHoldSpaces) {
    const std::vector<std::string> args = {"--record", "--odd name; rm -rf x.mkv", "--wav",
                                           "a b.wav"};
    const ParseResult r = parse_command_line(args);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.options.record_path, "--odd name; rm -rf x.mkv");
    EXPECT_EQ(r.options.wav_path, "a b.wav");
}

// A name and a link to it are one file.
TEST(CommandLine, OutputsThroughALinkAreOneFile) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("sg_options_link_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "real.wav") << "x";
    fs::create_symlink(dir / "real.wav", dir / "link.wav");
    const std::vector<std::string> args = {"--wav", (dir / "real.wav").string(), "--timeline",
                                           (dir / "link.wav").string()};
    const ParseResult r = parse_command_line(args);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("both write"), std::string::npos) << r.error;
    fs::remove_all(dir);
}

TEST(CommandLine, HelpListsEveryOption) {
    const std::string help = usage_text();
    for (const char* name :
         {"--protected-mode", "--no-xms", "--xms-kb", "--vesa ", "--vesa-granularity", "--cpu-speed",
          "--clock", "--no-gus", "--gus-base", "--monitor", "--headless", "--record", "--until",
          "--screenshot", "--wav", "--timeline", "--fullscreen", "--scale", "--smooth",
          "--exit-at-end", "-h, --help", "-V, --version"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace sg::host
