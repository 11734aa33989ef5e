// The built `sandglass` run as a user runs it, for what only the whole
// program shows: the files a failing or interrupted recording leaves, the
// no-display fallback's choice of name, and the statuses of bad outputs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/record/process.h"

namespace sg::host {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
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
    std::string err() const { return read_all(dir_ / "err.txt"); }

    fs::path program_, dir_;
};

TEST_F(Program, WithoutFfmpegTheFileToRecordIsKept) {
    std::ofstream(dir_ / "keep.mp4") << "precious";
    EXPECT_EQ(run({"--record", "keep.mp4", "--until", "1"}), 3);
    EXPECT_NE(err().find("cannot start ffmpeg"), std::string::npos) << err();
    EXPECT_TRUE(read_all(dir_ / "keep.mp4") == "precious");
}

TEST_F(Program, TheNoDisplayFallbackRecordsUnderANameNotYetTaken) {
    install_finishing_ffmpeg();
    std::ofstream(dir_ / "sandglass.mp4") << "first";
    fs::create_symlink("nowhere", dir_ / "sandglass-1.mp4");  // a dangling link is taken too
    EXPECT_EQ(run({"--until", "0.5", "--clock", "12:00:00.00"}), 0) << err();
    EXPECT_NE(err().find("recording to sandglass-2.mp4 instead"), std::string::npos) << err();
    EXPECT_EQ(read_all(dir_ / "sandglass.mp4"), "first");
    EXPECT_TRUE(fs::is_symlink(dir_ / "sandglass-1.mp4"));
    EXPECT_EQ(read_all(dir_ / "sandglass-2.mp4"), "recorded");
}

// Ctrl-C reaches the terminal's foreground group: sandglass, not ffmpeg.
TEST_F(Program, CtrlCFinishesTheRecordingThere) {
    install_finishing_ffmpeg();
    const pid_t pid = start({"--record", "show.mkv", "--clock", "12:00:00.00"});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(kill(-pid, SIGINT), 0);
    EXPECT_EQ(wait_process(pid), 130) << err();
    EXPECT_NE(err().find("interrupted at"), std::string::npos) << err();
    EXPECT_EQ(read_all(dir_ / "show.mkv"), "recorded");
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
        {{"--headless", "--wav", "x", "--screenshot", "1=./x"}, 64, "--wav and --screenshot both write"},
        {{"--record", "x.avi"}, 64, "x.avi is neither .mp4 nor .mkv"},
        {{"-x"}, 64, "unknown option -x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), c.status) << c.args[1];
        EXPECT_NE(err().find(c.mention), std::string::npos) << err();
        EXPECT_FALSE(fs::exists(dir_ / "x")) << c.args[1];
    }
}

}  // namespace
}  // namespace sg::host
