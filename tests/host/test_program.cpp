// The built `sandglass` run as a user runs it, for what only the whole
// program shows: the files a failing or interrupted recording leaves, the
// no-display fallback's choice of name, and the statuses of bad outputs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/record/process.h"
#include "support/file_bytes.h"

namespace sg::host {
namespace {

using ::sg::test_support::read_file_bytes;

namespace fs = std::filesystem;

// What a shell command prints, its last newline dropped.
std::string capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = fs::path(SANDGLASS_BINARY_DIR) / "sandglass";
        if (!fs::exists(program_)) GTEST_SKIP() << "sandglass is not built";
        dir_ = fs::temp_directory_path() / ("sg_program_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        // PATH holds only what the stand-ins need, so that no real ffmpeg is found.
        fs::create_symlink("/bin/cat", dir_ / "bin" / "cat");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A stand-in ffmpeg in dir/bin that reads both inputs to their end and
    // then writes its output file (the last argument, after "file:"), as
    // ffmpeg finishes a file.
    void install_finishing_ffmpeg() {
        const fs::path script = dir_ / "bin" / "ffmpeg";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "for a; do last=$a; done\n"
                                 "cat <&3 >/dev/null & cat <&4 >/dev/null\n"
                                 "wait\n"
                                 "printf recorded > \"${last#file:}\"\n";
        fs::permissions(script, fs::perms::owner_all);
    }

    // Starts the program in dir with PATH = dir/bin, no display,
    // in a process group of its own; stdout and stderr go to files.
    pid_t start(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {
            "sh", "-c",
            "cd \"$0\" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER PATH=\"$0/bin\" "
            "\"$@\" >out.txt 2>err.txt",
            dir_.string(), program_.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const SpawnedProcess p = spawn_process(argv, {}, true);
        EXPECT_EQ(p.error, "");
        return p.pid;
    }
    int run(const std::vector<std::string>& args) { return wait_process(start(args)); }
    // Waits until the recording of `name` has begun: its hidden temporary is
    // made once the step times are known, just before ffmpeg starts (a slow
    // build, a sanitizer's, takes seconds to get there).
    void wait_for_recording(const std::string& name) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < give_up) {
            for (const auto& e : fs::directory_iterator(dir_))
                if (e.path().filename().string().rfind("." + name, 0) == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the recording of " << name << " did not begin";
    }
    // cat reading `fifo` into `to`, in the background.
    pid_t start_reader(const fs::path& fifo, const fs::path& to) {
        const SpawnedProcess p = spawn_process({"sh", "-c", "exec cat \"$0\" >\"$1\"", fifo.string(), to.string()}, {});
        EXPECT_EQ(p.error, "");
        return p.pid;
    }
    std::string err() const { return read_file_bytes(dir_ / "err.txt"); }

    fs::path program_, dir_;
};

TEST_F(Program, WithoutFfmpegTheFileToRecordIsKept) {
    std::ofstream(dir_ / "keep.mp4") << "precious";
    EXPECT_EQ(run({"--record", "keep.mp4", "--until", "1"}), 3);
    EXPECT_NE(err().find("cannot start ffmpeg"), std::string::npos) << err();
    EXPECT_TRUE(read_file_bytes(dir_ / "keep.mp4") == "precious");
}

TEST_F(Program, TheNoDisplayFallbackRecordsUnderANameNotYetTaken) {
    install_finishing_ffmpeg();
    std::ofstream(dir_ / "sandglass.mp4") << "first";
    fs::create_symlink("nowhere", dir_ / "sandglass-1.mp4");  // a dangling link is taken too
    EXPECT_EQ(run({"--until", "0.5", "--clock", "12:00:00.00"}), 0) << err();
    EXPECT_NE(err().find("recording to sandglass-2.mp4 instead"), std::string::npos) << err();
    EXPECT_EQ(read_file_bytes(dir_ / "sandglass.mp4"), "first");
    EXPECT_TRUE(fs::is_symlink(dir_ / "sandglass-1.mp4"));
    EXPECT_EQ(read_file_bytes(dir_ / "sandglass-2.mp4"), "recorded");
}

// Ctrl-C reaches the terminal's foreground group: sandglass, not ffmpeg.
TEST_F(Program, CtrlCFinishesTheRecordingThere) {
    install_finishing_ffmpeg();
    const pid_t pid = start({"--record", "show.mkv", "--clock", "12:00:00.00"});
    wait_for_recording("show.mkv");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(kill(-pid, SIGINT), 0);
    EXPECT_EQ(wait_process(pid), 130) << err();
    EXPECT_NE(err().find("interrupted at"), std::string::npos) << err();
    EXPECT_EQ(read_file_bytes(dir_ / "show.mkv"), "recorded");
    // Nothing left beside it but the stand-in and the logs.
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_TRUE(e.path().filename() == "show.mkv" || e.path().filename() == "bin" ||
                    e.path().extension() == ".txt")
            << e.path();
}

TEST_F(Program, OutputsThatCannotBeWrittenOrCollideAreRefused) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* mention;
    };
    const Case cases[] = {
        {{"--headless", "--until", "1", "--timeline", "/dev/full"}, 3, "cannot write /dev/full: No space left"},
        {{"--headless", "--wav", "x", "--timeline", "x"}, 64, "--wav and --timeline both write x"},
        {{"--headless", "--wav", "x.png", "--screenshot", "1=./x.png"}, 64, "--wav and --screenshot both write"},
        {{"--headless", "--wav", "x", "--timeline", "hardlink"}, 64, "--wav and --timeline both write hardlink"},
        {{"--headless", "--screenshot", "1=x.jpg"}, 64, "x.jpg does not end in .png"},
        {{"--record", "x.avi"}, 64, "x.avi is none of .mp4, .mkv, .webm or .gif"},
        {{"-x"}, 64, "unknown option -x"},
        {{"--headless", "--start-at", "spin"}, 64, "no part is called 'spin'; the parts are 1 clear_work_buffers, "},
        {{"--headless", "--until", "s"}, 64, "could be any of 5 swirling portrait, 10 sliding picture"},
        {{"--headless", "--start-at", "5", "--no-xms"}, 64, "--start-at: the show never reaches step 5"},
        {{"--record", "x.mp4", "--start-at", "400.0"}, 64, "the recording would be empty"},
    };
    std::ofstream(dir_ / "x") << "old";
    fs::create_hard_link(dir_ / "x", dir_ / "hardlink");
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), c.status) << c.args[1];
        EXPECT_NE(err().find(c.mention), std::string::npos) << err();
        EXPECT_EQ(read_file_bytes(dir_ / "x"), "old") << c.args[1];
        for (const char* name : {"x.png", "x.jpg"}) EXPECT_FALSE(fs::exists(dir_ / name)) << c.args[1];
    }
}

// The copy that cuts an interrupted recording's chapters failing costs only
// the cut: the recording, whole up to the interrupt, replaces the file with
// the chapters of the whole run asked for, the fault is said, status 130 and
// no temporary left.
TEST_F(Program, ACopyThatCannotCutTheChaptersKeepsTheRecordingAndSaysSo) {
    install_finishing_ffmpeg();
    const fs::path real = dir_ / "bin" / "ffmpeg-finishing";
    fs::rename(dir_ / "bin" / "ffmpeg", real);
    std::ofstream(dir_ / "bin" / "ffmpeg") << "#!/bin/sh\n"
                                              "for a; do [ \"$a\" = copy ] && { echo 'no room to copy' >&2; exit 1; }; done\n"
                                              "exec \"$0-finishing\" \"$@\"\n";
    fs::permissions(dir_ / "bin" / "ffmpeg", fs::perms::owner_all);
    std::ofstream(dir_ / "show.mkv") << "precious";
    const pid_t pid = start({"--record", "show.mkv", "--clock", "12:00:00.00"});
    wait_for_recording("show.mkv");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(kill(-pid, SIGINT), 0);
    EXPECT_EQ(wait_process(pid), 130) << err();
    EXPECT_NE(err().find("cannot cut the chapters to the recording's end (ffmpeg failed (exit status 1): no room "
                         "to copy)"),
              std::string::npos)
        << err();
    EXPECT_NE(read_file_bytes(dir_ / "show.mkv"), "precious");
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_NE(e.path().filename().string().rfind(".show.mkv", 0), 0u) << "a temporary left: " << e.path();
}

TEST_F(Program, ARecordingsChaptersAreTheStepsItHoldsAsThePartListTimesThem) {
    for (const char* tool : {"ffmpeg", "ffprobe"})
        if (!fs::exists(fs::path("/usr/bin") / tool)) GTEST_SKIP() << tool << " is not installed";
    fs::create_symlink("/usr/bin/ffmpeg", dir_ / "bin" / "ffmpeg");
    ASSERT_EQ(run({"--clock", "12:00:00.00", "--list-parts"}), 0) << err();
    std::istringstream list(read_file_bytes(dir_ / "out.txt"));
    std::map<std::string, std::pair<double, double>> parts;  // name: start, length
    std::string line;
    std::getline(list, line);  // the heading
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string step, name;
        double start = 0, length = 0;
        if (!(fields >> step >> start >> length)) break;
        std::getline(fields >> std::ws, name);
        parts[name] = {start, length};
    }
    ASSERT_EQ(parts.size(), 13u);

    ASSERT_EQ(run({"--clock", "12:00:00.00", "--start-at", "ripp", "--until", "14.5", "--record", "part.mkv"}), 0)
        << err();
    const std::string probe = "ffprobe -v error -show_entries chapter=start_time,end_time:chapter_tags=title "
                              "-of csv=p=0 '" + (dir_ / "part.mkv").string() + "'";
    FILE* pipe = popen(probe.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string chapters;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe)) chapters += buf;
    pclose(pipe);
    const double origin = parts["rippling logo"].first, frame = 1.0 / 70;
    const double ripple_end = parts["interlaced objects"].first;
    std::istringstream rows(chapters);
    std::vector<std::tuple<double, double, std::string>> got;
    while (std::getline(rows, line)) {
        double a = 0, b = 0;
        char title[64] = "";
        if (std::sscanf(line.c_str(), "%lf,%lf,%63[^\n]", &a, &b, title) == 3) got.emplace_back(a, b, title);
    }
    ASSERT_EQ(got.size(), 2u) << chapters;
    EXPECT_EQ(std::get<2>(got[0]), "rippling logo");
    EXPECT_NEAR(std::get<0>(got[0]), 0.0, 0.001);
    EXPECT_NEAR(std::get<1>(got[0]), ripple_end - origin, frame);
    EXPECT_EQ(std::get<2>(got[1]), "interlaced objects");
    EXPECT_NEAR(std::get<0>(got[1]), ripple_end - origin, frame);
    EXPECT_NEAR(std::get<1>(got[1]), 14.5 - origin, frame);
}

// What a run replaces is replaced only when the run succeeds: for each
// output, a run that fails in each way leaves the old file's bytes, and no
// temporary beside it; what is not a regular file is written, never replaced.
TEST_F(Program, AFailingRunLeavesEveryExistingOutputAsItWas) {
    struct Kind {
        const char* name;  // the file's name
        std::vector<std::string> (*option)(const std::string& path);
    };
    const Kind kinds[] = {
        {"keep.wav", [](const std::string& p) { return std::vector<std::string>{"--wav", p}; }},
        {"keep.tl", [](const std::string& p) { return std::vector<std::string>{"--timeline", p}; }},
        {"keep.png", [](const std::string& p) { return std::vector<std::string>{"--screenshot", "0.5=" + p}; }},
    };
    enum class Way { other_output_fails, late_screenshot_fails, disk_full, second_interrupt };
    const std::pair<Way, const char*> ways[] = {
        {Way::other_output_fails, "another output cannot be made"},
        {Way::late_screenshot_fails, "a screenshot after the end cannot be taken"},
        {Way::disk_full, "the disk is full"},
        {Way::second_interrupt, "a second interrupt before the first is answered"},
    };
    const fs::path small = dir_ / "small";
    fs::create_directories(small);
    const bool mounted = ::system(("mount -t tmpfs -o size=64k tmpfs '" + small.string() + "' 2>/dev/null").c_str()) == 0;
    for (const Kind& kind : kinds)
        for (const auto& [way, what] : ways) {
            SCOPED_TRACE(std::string(kind.name) + ": " + what);
            if (way == Way::disk_full && !mounted) continue;  // needs root for the small tmpfs
            const fs::path folder = way == Way::disk_full ? small : dir_;
            const fs::path target = folder / kind.name;
            std::ofstream(target) << "old bytes";
            std::vector<std::string> args = {"--headless", "--clock", "12:00:00.00"};
            for (const std::string& a : kind.option(target.string())) args.push_back(a);
            int status = -1;
            switch (way) {
            case Way::other_output_fails:
                for (const char* a : {"--until", "1", "--record", "/nonexistent/x.mp4"}) args.push_back(a);
                args.erase(args.begin());  // --record excludes --headless
                break;
            case Way::late_screenshot_fails:
                for (const char* a : {"--until", "1", "--screenshot", "5=late.png"}) args.push_back(a);
                break;
            case Way::disk_full: {
                // Fill what is left: the output's first block finds no room.
                std::ofstream fill(small / "filler", std::ios::binary);
                const std::string block(4096, 'x');
                while (fill.write(block.data(), std::streamsize(block.size())) && fill.flush()) {
                }
                break;
            }
            case Way::second_interrupt:
                break;
            }
            if (way == Way::second_interrupt) {
                const pid_t pid = start(args);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                // Two signals at once (of two kinds, so that they cannot merge):
                // the second comes while the first is still being answered.
                kill(-pid, SIGINT);
                kill(-pid, SIGTERM);
                status = wait_process(pid);
            } else {
                status = run(args);
            }
            EXPECT_NE(status, 0) << err();
            EXPECT_TRUE(read_file_bytes(target) == "old bytes") << "status " << status << ": " << err();
            for (const auto& e : fs::directory_iterator(folder))
                EXPECT_NE(e.path().filename().string().rfind(std::string(".") + kind.name, 0), 0u) << e.path();
            fs::remove(target);
            fs::remove(small / "filler");
        }
    if (mounted) {
        EXPECT_EQ(::system(("umount '" + small.string() + "'").c_str()), 0);
    }

    // Not regular files: a fifo gets the bytes and stays a fifo; a device
    // stays a device; a link stays a link, and the file it names is replaced.
    ASSERT_EQ(mkfifo((dir_ / "fifo.wav").c_str(), 0600), 0);
    std::ofstream(dir_ / "real.tl") << "old bytes";
    fs::create_symlink("real.tl", dir_ / "link.tl");
    const pid_t reader = start_reader(dir_ / "fifo.wav", dir_ / "from-fifo");
    EXPECT_EQ(run({"--headless", "--clock", "12:00:00.00", "--until", "1", "--wav", "fifo.wav", "--timeline",
                   "link.tl", "--screenshot", "0.5=/dev/null"}),
              0)
        << err();
    EXPECT_EQ(wait_process(reader), 0);
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo.wav"));
    EXPECT_EQ(fs::file_size(dir_ / "from-fifo"), 44u + 44'100u * 4);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.tl"));
    EXPECT_EQ(read_file_bytes(dir_ / "real.tl").rfind("# Sandglass timeline", 0), 0u);
}

// One Ctrl-C at any moment of a recording, start-up included, finishes the
// file up to there, says so and ends with 130: twenty moments spread over
// the first seconds (a fixed series), each file read back by ffprobe.
TEST_F(Program, CtrlCAtAnyMomentLeavesACompletePlayableRecording) {
    if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "needs ffmpeg and ffprobe";
    fs::create_symlink(fs::path(capture("command -v ffmpeg")), dir_ / "bin" / "ffmpeg");
    uint32_t seed = 12345;
    for (int i = 0; i < 20; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int after_ms = 20 + int((seed >> 8) % 3000);
        SCOPED_TRACE("interrupted after " + std::to_string(after_ms) + " ms");
        const std::string name = "int" + std::to_string(i) + ".mp4";
        const pid_t pid = start({"--record", name, "--clock", "12:00:00.00"});
        std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
        ASSERT_EQ(kill(pid, SIGINT), 0);
        EXPECT_EQ(wait_process(pid), 130) << err();
        EXPECT_NE(err().find("interrupted at"), std::string::npos) << err();
        const std::string duration =
            capture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + (dir_ / name).string() + "'");
        EXPECT_GT(std::atof(duration.c_str()), 0.0) << "ffprobe: '" << duration << "'";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const auto& e : fs::directory_iterator(dir_))
            EXPECT_NE(e.path().filename().string().rfind("." + name, 0), 0u) << "a temporary left: " << e.path();
        fs::remove(dir_ / name);
    }
}

// A recording stopped before its planned end holds only the chapters up to
// where it stops, and its container lasts as long as its streams: the
// chapters, read by ffmpeg when it starts, would otherwise reach the planned
// end and make a player show a file far longer than its pictures.
TEST_F(Program, ARecordingInterruptedEarlyEndsItsChaptersAndDurationWhereItStops) {
    if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "needs ffmpeg and ffprobe";
    fs::create_symlink(fs::path(capture("command -v ffmpeg")), dir_ / "bin" / "ffmpeg");
    for (const char* name : {"early.mp4", "early.mkv"}) {
        SCOPED_TRACE(name);
        const pid_t pid = start({"--record", name, "--clock", "12:00:00.00", "--until", "60"});
        wait_for_recording(name);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        ASSERT_EQ(kill(pid, SIGINT), 0);
        ASSERT_EQ(wait_process(pid), 130) << err();
        const std::string file = "'" + (dir_ / name).string() + "'";
        const double container =
            std::atof(capture("ffprobe -v error -show_entries format=duration -of csv=p=0 " + file).c_str());
        // The video's own length, from its frame count (a stream's duration
        // field is not kept by every container).
        const double video = std::atof(capture("ffprobe -v error -count_packets -select_streams v:0 "
                                               "-show_entries stream=nb_read_packets -of csv=p=0 " + file)
                                           .c_str()) / 70;
        ASSERT_GT(video, 0.5);
        ASSERT_LT(video, 50.0) << "not stopped early";
        EXPECT_NEAR(container, video, 0.1);
        std::istringstream ends(capture("ffprobe -v error -show_entries chapter=end_time -of csv=p=0 " + file));
        double last_end = 0;
        int chapters = 0;
        for (std::string line; std::getline(ends, line); ++chapters) last_end = std::atof(line.c_str());
        ASSERT_GT(chapters, 0);
        EXPECT_NEAR(last_end, video, 0.1);
        for (const auto& e : fs::directory_iterator(dir_))
            EXPECT_NE(e.path().filename().string().rfind("." + std::string(name), 0), 0u)
                << "a temporary left: " << e.path();
    }
}

// A WAV on a pipe or standard output cannot have its sizes put in at the
// end: it says the largest, as a stream of unknown length does, and the
// show's text goes to standard error.
TEST_F(Program, AWavOnStandardOutputIsAStreamReadersTake) {
    const std::string pipe_to = (dir_ / "piped.wav").string();
    const SpawnedProcess p = spawn_process(
        {"sh", "-c", "\"$0\" --headless --clock 12:00:00.00 --until 1 --wav - 2>\"$1/err.txt\" | cat >\"$2\"",
         program_.string(), dir_.string(), pipe_to},
        {});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(wait_process(p.pid), 0) << err();
    const std::string wav = read_file_bytes(pipe_to);
    ASSERT_EQ(wav.size(), 44u + 44'100u * 4);
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(wav[at])) | uint32_t(uint8_t(wav[at + 1])) << 8 | uint32_t(uint8_t(wav[at + 2])) << 16 |
               uint32_t(uint8_t(wav[at + 3])) << 24;
    };
    EXPECT_EQ(u32(4), 0xFFFFFFFFu);
    EXPECT_EQ(u32(40), 0xFFFFFFFFu - 36);
    EXPECT_NE(err().find("Loading"), std::string::npos) << "the show's text is on standard error";
    // A reader takes it whole.
    const std::string sox = "sox '" + pipe_to + "' -n stat 2>&1 | grep -q 'Samples read: *88200'";
    if (::system("command -v sox >/dev/null") == 0) {
        EXPECT_EQ(::system(sox.c_str()), 0);
    }
}

// A full disk stops the run at the first failed write, with status 3: the
// show never reaches its closing text (a small tmpfs, which needs root).
TEST_F(Program, AFullDiskStopsTheRunAtTheFirstFailedWrite) {
    EXPECT_EQ(run({"--headless", "--clock", "12:00:00.00", "--wav", "/dev/full"}), 3);
    EXPECT_NE(err().find("cannot write /dev/full: No space left"), std::string::npos) << err();

    const fs::path small = dir_ / "small";
    fs::create_directories(small);
    if (::system(("mount -t tmpfs -o size=1m tmpfs '" + small.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(run({"--headless", "--clock", "12:00:00.00", "--wav", (small / "s.wav").string()}), 3);
    EXPECT_NE(err().find("No space left"), std::string::npos) << err();
    EXPECT_EQ(read_file_bytes(dir_ / "out.txt").find("SANDGLASS  "), std::string::npos) << "ran on to the closing text";
    EXPECT_TRUE(fs::is_empty(small)) << "the temporary is gone";
    EXPECT_EQ(::system(("umount '" + small.string() + "'").c_str()), 0);
}

// Without a display, a command line that names outputs of its own writes
// just those, as --headless; only one naming none records, to a name it
// reserves at its start.
TEST_F(Program, WithoutADisplayTheOutputsNamedAreWhatTheRunMakes) {
    EXPECT_EQ(run({"--screenshot", "0.5=x.png", "--until", "1", "--clock", "12:00:00.00"}), 0) << err();
    EXPECT_TRUE(fs::exists(dir_ / "x.png"));
    EXPECT_NE(err().find("as --headless"), std::string::npos) << err();
    for (const auto& e : fs::directory_iterator(dir_)) EXPECT_NE(e.path().extension(), ".mp4") << e.path();

    install_finishing_ffmpeg();
    const pid_t first = start({"--until", "3", "--clock", "12:00:00.00"});
    for (int i = 0; i < 500 && !fs::exists(dir_ / "sandglass.mp4"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(dir_ / "sandglass.mp4")) << "the name is taken at the start";
    std::ofstream(dir_ / "first-err.txt") << "";
    EXPECT_EQ(run({"--until", "0.5", "--clock", "12:00:00.00"}), 0) << err();
    EXPECT_NE(err().find("recording to sandglass-1.mp4"), std::string::npos) << err();
    EXPECT_EQ(wait_process(first), 0);
    EXPECT_EQ(read_file_bytes(dir_ / "sandglass.mp4"), "recorded");
    EXPECT_EQ(read_file_bytes(dir_ / "sandglass-1.mp4"), "recorded");
}

}  // namespace
}  // namespace sg::host
