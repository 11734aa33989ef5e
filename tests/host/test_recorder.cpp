// The recorder: its ffmpeg command, how the program is started (never
// through a shell), the mapping of pictures to constant-rate frames and the
// sound to match, and a real recording read back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/record/process.h"
#include "host/record/recorder.h"
#include "pc/machine.h"
#include "support/file_bytes.h"

namespace sg::host {
namespace {

using ::sg::test_support::read_file_bytes;

namespace fs = std::filesystem;
constexpr uint64_t HZ = pc::PIT_INPUT_HZ;
constexpr size_t FRAME_BYTES = size_t(RECORD_WIDTH) * RECORD_HEIGHT * 4;

const std::vector<std::string> AWKWARD_NAMES = {
    "plain.mp4",
    "with space.mp4",
    "quote'single.mkv",
    "quote\"double.mp4",
    "semi;colon; rm -rf nothing.mp4",
    "$(touch pwned).mp4",
    "`backtick`.mp4",
    "-starts-with-dash.mp4",
    "star*glob?.mp4",
    "http:not-a-url.mp4",
};

fs::path temp_dir(const std::string& name) {
    const fs::path d = fs::temp_directory_path() / ("sg_host_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

bool have_program(const std::string& name) {
    const SpawnedProcess p = spawn_process({name, "-version"}, {});
    if (!p.error.empty()) return false;
    return wait_process(p.pid) == 0;
}

pc::Picture solid(uint32_t colour, uint64_t t, int w = 320, int h = 200) {
    pc::Picture p;
    p.width = w;
    p.height = h;
    p.time_pit_clocks = t;
    p.pixels.assign(size_t(w) * size_t(h), colour);
    return p;
}

TEST(RecordFormat, Mp4MkvWebmOrGifByTheExtensionAndNothingElse) {
    const std::pair<const char*, std::optional<RecordFormat>> cases[] = {
        {"a.mkv", RecordFormat::mkv},     {"/x/y/SHOW.MKV", RecordFormat::mkv},
        {"a.mp4", RecordFormat::mp4},     {"a.mkv.mp4", RecordFormat::mp4},
        {"x.avi", std::nullopt},          {"x.webm", RecordFormat::webm},
        {"X.GIF", RecordFormat::gif},     {"x.gif.txt", std::nullopt},
        {"x.mov", std::nullopt},          {"mkv", std::nullopt},
        {"video", std::nullopt},          {"/dir.mp4/video", std::nullopt},
        {".mp4", std::nullopt},           {"x.mp4/", std::nullopt},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(record_format_for(name), want) << name;
}

TEST(FfmpegArguments, TheFileNameIsOneArgumentWrittenAsGiven) {
    for (const std::string& name : AWKWARD_NAMES) {
        const std::string path = "/tmp/dir with space/" + name;
        const auto args = ffmpeg_arguments(record_format_for(path).value(), path);
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(args.front(), "ffmpeg");
        EXPECT_EQ(args.back(), "file:" + path) << name;
        for (size_t i = 0; i + 1 < args.size(); ++i)
            EXPECT_EQ(args[i].find(name), std::string::npos) << name << " leaked into " << args[i];
    }
}

TEST(FfmpegArguments, InputsAndCodecsPerFormat) {
    auto has = [](const std::vector<std::string>& a, const std::string& k, const std::string& v) {
        for (size_t i = 0; i + 1 < a.size(); ++i)
            if (a[i] == k && a[i + 1] == v) return true;
        return false;
    };
    for (RecordFormat f : {RecordFormat::mp4, RecordFormat::mkv}) {
        const auto a = ffmpeg_arguments(f, "/x.out");
        EXPECT_TRUE(has(a, "-i", "pipe:3"));
        EXPECT_TRUE(has(a, "-i", "pipe:4"));
        EXPECT_TRUE(has(a, "-video_size", "1280x960"));
        EXPECT_TRUE(has(a, "-framerate", "70"));
        EXPECT_TRUE(has(a, "-ar", "44100"));
        EXPECT_TRUE(has(a, "-nostdin", "-loglevel") || has(a, "-hide_banner", "-nostdin"));
    }
    const auto mp4 = ffmpeg_arguments(RecordFormat::mp4, "/x.mp4");
    EXPECT_TRUE(has(mp4, "-c:v", "libx264"));
    EXPECT_TRUE(has(mp4, "-pix_fmt", "yuv420p"));  // converted by us, on the workers
    EXPECT_TRUE(has(mp4, "-c:a", "aac"));
    EXPECT_TRUE(has(mp4, "-f", "mp4"));
    const auto webm = ffmpeg_arguments(RecordFormat::webm, "/x.webm", true);
    EXPECT_TRUE(has(webm, "-pix_fmt", "yuv420p"));
    EXPECT_TRUE(has(webm, "-c:v", "libvpx-vp9"));
    EXPECT_TRUE(has(webm, "-c:a", "libopus"));
    EXPECT_TRUE(has(webm, "-map_chapters", "2"));
    EXPECT_TRUE(has(webm, "-f", "webm"));
    // A GIF has no sound: no sound input at all (ffmpeg would wait on one it
    // never reads), and no chapters.
    const auto gif = ffmpeg_arguments(RecordFormat::gif, "/x.gif", true);
    EXPECT_TRUE(has(gif, "-pix_fmt", "bgr0"));
    EXPECT_FALSE(has(gif, "-i", "pipe:4"));
    EXPECT_FALSE(has(gif, "-i", "pipe:5"));
    EXPECT_TRUE(has(gif, "-map", "[out]"));
    EXPECT_TRUE(has(gif, "-f", "gif"));
    const auto mkv = ffmpeg_arguments(RecordFormat::mkv, "/x.mkv");
    EXPECT_TRUE(has(mkv, "-c:v", "ffv1"));
    EXPECT_TRUE(has(mkv, "-pix_fmt", "bgr0"));
    EXPECT_TRUE(has(mkv, "-c:a", "flac"));
    EXPECT_TRUE(has(mkv, "-f", "matroska"));
}

TEST(SpawnProcess, ArgumentsReachTheProgramUntouched) {
    // printf prints each argument on its own line: what a shell would have
    // split, expanded or run comes back literally.
    std::vector<std::string> argv = {"printf", "%s\\n"};
    for (const std::string& n : AWKWARD_NAMES) argv.push_back(n);
    int out[2];
    ASSERT_TRUE(make_pipe(out));
    const fs::path dir = temp_dir("spawn");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    const SpawnedProcess p = spawn_process(argv, {{out[1], 1}});
    fs::current_path(cwd);
    close(out[1]);
    ASSERT_EQ(p.error, "");
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(out[0]);
    EXPECT_EQ(wait_process(p.pid), 0);
    std::string want;
    for (const std::string& n : AWKWARD_NAMES) want += n + "\n";
    EXPECT_EQ(text, want);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    fs::remove_all(dir);
}

TEST(SpawnProcess, MissingProgramIsAnErrorNotAChild) {
    const SpawnedProcess p = spawn_process({"sandglass-no-such-program-here"}, {});
    EXPECT_NE(p.error, "");
    EXPECT_EQ(p.pid, -1);
}

TEST(SpawnProcess, ExitStatusAndSignalAreReported) {
    SpawnedProcess p = spawn_process({"sh", "-c", "exit 7"}, {});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(wait_process(p.pid), 7);
    p = spawn_process({"sh", "-c", "kill -9 $$"}, {});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(wait_process(p.pid), 128 + 9);
}

TEST(VideoFrames, FrameTimesAndCounts) {
    EXPECT_EQ(video_frame_time(0), 0u);
    EXPECT_EQ(video_frame_time(70), HZ);
    EXPECT_EQ(video_frames_before(0), 0u);
    EXPECT_EQ(video_frames_before(1), 1u);
    EXPECT_EQ(video_frames_before(10 * HZ), 700u);
    EXPECT_EQ(video_frames_before(10 * HZ + 1), 701u);
    for (uint64_t t = 0; t < HZ / 5; t += 97) {
        const uint64_t n = video_frames_before(t);
        if (n > 0) {
            EXPECT_LT(video_frame_time(n - 1), t);
        }
        EXPECT_GE(video_frame_time(n), t);
    }
}

TEST(Recorder, UnwritableOutputIsOneLineBeforeAnythingRuns) {
    Recorder r(ScaleFilter::sharp);
    const std::string e = r.start("/nonexistent-dir/show.mp4");
    EXPECT_NE(e.find("cannot write /nonexistent-dir/show.mp4"), std::string::npos) << e;
    EXPECT_EQ(e.find('\n'), std::string::npos);
}

TEST(Recorder, MissingFfmpegIsOneLineAndLeavesNoFile) {
    const fs::path dir = temp_dir("noffmpeg");
    Recorder r(ScaleFilter::sharp);
    const std::string e = r.start((dir / "x.mp4").string(), "sandglass-no-such-ffmpeg");
    EXPECT_NE(e.find("cannot start sandglass-no-such-ffmpeg"), std::string::npos) << e;
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

TEST(Recorder, AnUnknownExtensionIsRefusedBeforeAnythingRuns) {
    const fs::path dir = temp_dir("avi");
    Recorder r(ScaleFilter::sharp);
    const std::string e = r.start((dir / "x.avi").string(), "sandglass-no-such-ffmpeg");
    EXPECT_NE(e.find("must end in .mp4, .mkv, .webm or .gif"), std::string::npos) << e;
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

TEST(Recorder, FfmpegLeadsAProcessGroupOfItsOwn) {
    const SpawnedProcess p = spawn_process({"sleep", "5"}, {}, true);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(getpgid(p.pid), p.pid);
    EXPECT_NE(getpgid(p.pid), getpgrp());
    kill(p.pid, SIGKILL);
    wait_process(p.pid);
}

// Stand-ins for ffmpeg that fail in each way it can: it cannot start, it
// quits at once, it stops reading after a while, it is killed while its
// helpers go on reading. The recording stops on its own within a few
// seconds of show time, says why in one line, and the file that was there
// before is untouched, with nothing left beside it.
TEST(Recorder, AFailingFfmpegLeavesTheExistingFileAsItWas) {
    struct Case {
        const char* name;
        const char* script;  // nullptr: no such program
        const char* mention;
    };
    const Case cases[] = {
        {"cannot start", nullptr, "cannot start"},
        {"quits at once", "echo 'Unknown encoder libx264' >&2; exit 1", "Unknown encoder libx264"},
        {"stops reading",
         "head -c 5000000 <&3 >/dev/null; exec 3<&- 4<&-; echo 'Conversion failed!' >&2; sleep 1; exit 1",
         "Conversion failed!"},
        {"is killed", "cat <&3 >/dev/null & cat <&4 >/dev/null & sleep 0.3; kill -9 $$",
         "ended before the recording was finished (exit status 137)"},
    };
    for (const Case& c : cases) {
        const fs::path dir = temp_dir("keep");
        const fs::path keep = dir / "keep.mp4";
        std::ofstream(keep) << "precious";
        std::string program = "sandglass-no-such-ffmpeg";
        if (c.script) {
            program = (dir / "ffmpeg").string();
            std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
            fs::permissions(program, fs::perms::owner_all);
        }
        std::string error;
        {
            Recorder r(ScaleFilter::sharp);
            error = r.start(keep.string(), program);
            if (error.empty()) {
                // Fed until it stops, however fast frames are made, for at
                // most 20 s of the host's time.
                bool stopped = false;
                uint64_t t = 0;
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                for (; !stopped && std::chrono::steady_clock::now() < give_up; t += pc::HOST_TICK_PIT_CLOCKS) {
                    if (t % (HZ / 70) < pc::HOST_TICK_PIT_CLOCKS) r.show(solid(uint32_t(t), t));
                    stopped = !r.pace(t);
                }
                EXPECT_TRUE(stopped) << c.name;
                error = r.finish(t);
            }
        }
        EXPECT_NE(error.find(c.mention), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
        EXPECT_EQ(read_file_bytes(keep), "precious") << c.name;
        fs::remove(dir / "ffmpeg");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << c.name;
        fs::remove_all(dir);
    }
}

// A stand-in that writes its output file once its inputs end, as ffmpeg
// does: the name is its last argument, after "file:".
fs::path write_finishing_ffmpeg(const fs::path& dir) {
    const fs::path script = dir / "finishing-ffmpeg";
    std::ofstream(script) << "#!/bin/sh\n"
                             "for a; do last=$a; done\n"
                             "cat <&3 >/dev/null & cat <&4 >/dev/null\n"
                             "wait\n"
                             "printf recorded > \"${last#file:}\"\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

TEST(Recorder, TheFileIsReplacedOnlyWhenTheRecordingIsComplete) {
    const fs::path dir = temp_dir("replace");
    const fs::path keep = dir / "keep.mkv";
    std::ofstream(keep) << "precious";
    Recorder r(ScaleFilter::sharp);
    ASSERT_EQ(r.start(keep.string(), write_finishing_ffmpeg(dir).string()), "");
    const fs::path working = r.working_path();
    EXPECT_EQ(working.parent_path(), dir);
    EXPECT_NE(working, keep);
    for (uint64_t t = 0; t < HZ / 2; t += pc::HOST_TICK_PIT_CLOCKS) ASSERT_TRUE(r.pace(t));
    EXPECT_EQ(read_file_bytes(keep), "precious");
    ASSERT_EQ(r.finish(HZ / 2), "");
    EXPECT_EQ(read_file_bytes(keep), "recorded");
    EXPECT_FALSE(fs::exists(working));
    fs::remove_all(dir);
}

TEST(Recorder, WhereNothingMayBeReplacedAFileThatAppearedMeanwhileIsKept) {
    const fs::path dir = temp_dir("noreplace");
    const fs::path target = dir / "sandglass.mp4";
    Recorder r(ScaleFilter::sharp);
    ASSERT_EQ(r.start(target.string(), write_finishing_ffmpeg(dir).string(), false), "");
    std::ofstream(target) << "someone else's";
    const std::string e = r.finish(HZ / 10);
    EXPECT_NE(e.find("it is kept as " + r.working_path()), std::string::npos) << e;
    EXPECT_EQ(read_file_bytes(target), "someone else's");
    EXPECT_EQ(read_file_bytes(r.working_path()), "recorded");
    fs::remove_all(dir);
}

// A device cannot be replaced by a rename; a link to one names it.
TEST(Recorder, ADeviceIsWrittenDirectly) {
    const fs::path dir = temp_dir("device");
    fs::create_symlink("/dev/null", dir / "null.mkv");
    Recorder r(ScaleFilter::sharp);
    ASSERT_EQ(r.start((dir / "null.mkv").string(), write_finishing_ffmpeg(dir).string()), "");
    EXPECT_EQ(r.working_path(), "/dev/null");
    EXPECT_EQ(r.finish(HZ / 10), "");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_symlink(dir / "null.mkv"));
    fs::remove_all(dir);
}

// A full disk, with the real ffmpeg: the run stops with ffmpeg's own reason.
TEST(Recorder, AFullDiskEndsTheRecordingWithTheReason) {
    if (!have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const fs::path dir = temp_dir("full");
    fs::create_symlink("/dev/full", dir / "full.mp4");
    Recorder r(ScaleFilter::sharp);
    ASSERT_EQ(r.start((dir / "full.mp4").string()), "");
    bool stopped = false;
    for (uint64_t t = 0; t < 60 * HZ && !stopped; t += pc::HOST_TICK_PIT_CLOCKS) {
        if (t % (HZ / 70) < pc::HOST_TICK_PIT_CLOCKS) r.show(solid(uint32_t(t * 7), t));
        stopped = !r.pace(t);
    }
    const std::string e = r.finish(60 * HZ);
    EXPECT_NE(e, "");
    EXPECT_EQ(e.find('\n'), std::string::npos) << e;
    fs::remove_all(dir);
}

// The one child of this process (the recorder's ffmpeg), or -1.
pid_t only_child() {
    std::vector<pid_t> children;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (pid_t pid; in >> pid;) children.push_back(pid);
    }
    return children.size() == 1 ? children[0] : -1;
}

// The real ffmpeg disturbed a second into a recording. Told to stop, it
// stops reading and waits for ever on its empty sound pipe: the recording
// ends within a few seconds (not after the 30 s stall limit) and says so.
// Held up for longer than that (stopped and continued, or its output read
// only late) it is merely slow, and the file is complete.
TEST(Recorder, FfmpegToldToStopEndsTheRecordingSoonButASlowOneIsWaitedFor) {
    if (!have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char* name;
        const char* file;
        uint64_t seconds;  // of the show recorded
        std::function<void(pid_t, const fs::path&)> disturb;
        const char* mention;  // nullptr: the recording completes
    };
    int reader = -1;  // of a named pipe that is the output
    const Case cases[] = {
        {"told to stop", "out.mp4", 60, [](pid_t ffmpeg, const fs::path&) { kill(ffmpeg, SIGTERM); },
         "ffmpeg stopped taking data and stands idle"},
        {"stopped for 3 s", "out.mp4", 20,
         [](pid_t ffmpeg, const fs::path&) {
             kill(ffmpeg, SIGSTOP);
             std::this_thread::sleep_for(std::chrono::seconds(3));
             kill(ffmpeg, SIGCONT);
         },
         nullptr},
        {"output read from 3 s on", "fifo.mkv", 5,
         [&reader](pid_t, const fs::path&) {
             std::this_thread::sleep_for(std::chrono::seconds(2));
             fcntl(reader, F_SETFL, 0);
             char buf[65536];
             size_t total = 0;
             for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) total += size_t(n);
             EXPECT_GT(total, 0u);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        const fs::path dir = temp_dir("disturbed");
        const fs::path out = dir / c.file;
        if (std::string(c.file).rfind("fifo", 0) == 0) {
            // Its reader is there from the start, reading nothing yet.
            ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
            reader = open(out.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
        }
        Recorder r(ScaleFilter::sharp);
        ASSERT_EQ(r.start(out.string()), "") << c.name;
        r.set_end_limit(c.seconds * HZ);
        const pid_t ffmpeg = only_child();
        ASSERT_GT(ffmpeg, 0) << c.name;
        std::thread disturber([&] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            c.disturb(ffmpeg, out);
        });
        const auto began = std::chrono::steady_clock::now();
        bool stopped = false;
        uint64_t t = 0;
        for (; t < c.seconds * HZ && !stopped; t += pc::HOST_TICK_PIT_CLOCKS) {
            if (t % (HZ / 70) < pc::HOST_TICK_PIT_CLOCKS) r.show(solid(uint32_t(t * 7), t));
            stopped = !r.pace(t);
        }
        const std::string e = r.finish(t);
        const double took_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        disturber.join();
        if (reader >= 0) close(reader);
        reader = -1;
        if (c.mention) {
            EXPECT_TRUE(stopped) << c.name;
            EXPECT_NE(e.find(c.mention), std::string::npos) << c.name << ": " << e;
            EXPECT_EQ(e.find('\n'), std::string::npos) << c.name;
            EXPECT_LT(took_s, 15) << c.name << ": the stall limit was waited out";
            EXPECT_FALSE(fs::exists(out)) << c.name;
        } else {
            EXPECT_FALSE(stopped) << c.name;
            EXPECT_EQ(e, "") << c.name;
            EXPECT_EQ(r.frames_written(), video_frames_before(c.seconds * HZ)) << c.name;
        }
        fs::remove_all(dir);
    }
}

// A stand-in for ffmpeg that stores what arrives on descriptors 3 and 4.
fs::path write_fake_ffmpeg(const fs::path& dir) {
    const fs::path script = dir / "fake-ffmpeg";
    std::ofstream(script) << "#!/bin/sh\n"
                             "cat <&3 > \"$SG_FAKE_DIR/video\" &\n"
                             "cat <&4 > \"$SG_FAKE_DIR/sound\"\n"
                             "wait\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

TEST(Recorder, PicturesMapToConstantRateFramesAndSoundMatchesThem) {
    const fs::path dir = temp_dir("fake");
    const fs::path fake = write_fake_ffmpeg(dir);
    setenv("SG_FAKE_DIR", dir.c_str(), 1);
    Recorder r(ScaleFilter::sharp);
    ASSERT_EQ(r.start((dir / "out.mkv").string(), fake.string()), "");

    // Pictures at 0, 35 ms and 100 ms; sound from the card in 5 ms blocks at
    // its own 44,100 Hz; paced every 5 ms; the run ends at 0.2 s.
    const uint64_t tick = pc::HOST_TICK_PIT_CLOCKS;
    const std::vector<int16_t> block(2 * 220, 1000);
    uint64_t t = 0, shown = 0;
    const uint64_t picture_times[] = {0, HZ * 35 / 1000, HZ / 10};
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
    while (t + tick <= HZ / 5) {
        r.play(block.data(), 220, 44'100, t);
        t += tick;
        while (shown < 3 && picture_times[shown] <= t) {
            r.show(solid(colours[shown], picture_times[shown]));
            ++shown;
        }
        ASSERT_TRUE(r.pace(t));
    }
    ASSERT_EQ(r.finish(HZ / 5), "");
    unsetenv("SG_FAKE_DIR");

    EXPECT_EQ(r.frames_written(), 14u);  // 0.2 s at 70 frames per second
    const std::string video = read_file_bytes(dir / "video");
    ASSERT_EQ(video.size(), 14 * FRAME_BYTES);
    // Frame n shows the newest picture at or before n/70 s: red for frames
    // 0..2 (up to 28.6 ms), green for 3..6 (42.9 .. 85.7 ms), blue from 7.
    for (int n = 0; n < 14; ++n) {
        const size_t centre = size_t(n) * FRAME_BYTES + (480 * 1280 + 640) * 4;
        uint32_t px = uint8_t(video[centre]) | uint32_t(uint8_t(video[centre + 1])) << 8 |
                      uint32_t(uint8_t(video[centre + 2])) << 16;
        const uint32_t want = n < 3 ? 0xFF0000 : n < 7 ? 0x00FF00 : 0x0000FF;
        EXPECT_EQ(px, want) << "frame " << n;
    }
    const std::string sound = read_file_bytes(dir / "sound");
    EXPECT_EQ(sound.size(), 14u * 630 * 4);
    fs::remove_all(dir);
}

// Frames go into the pipe by reference: a buffer is made again only once
// the reader has taken all of it. A reader that starts late, so that the
// pipe stays full while the workers make the frames after it, still reads
// each frame as it was made.
TEST(Recorder, FramesInThePipeStayAsMadeUntilRead) {
    const fs::path dir = temp_dir("slow");
    const fs::path script = dir / "slow-ffmpeg";
    std::ofstream(script) << "#!/bin/sh\n"
                             "cat <&4 > /dev/null &\n"
                             "sleep 0.5\n"
                             "cat <&3 > \"$SG_FAKE_DIR/video\"\n"
                             "wait\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("SG_FAKE_DIR", dir.c_str(), 1);
    Recorder r(ScaleFilter::sharp);
    ASSERT_EQ(r.start((dir / "out.mkv").string(), script.string()), "");
    constexpr int FRAMES = 16;
    for (int n = 0; n < FRAMES; ++n) {
        const uint64_t t = video_frame_time(uint64_t(n));
        r.show(solid(0x010203u * uint32_t(n + 1), t));
        ASSERT_TRUE(r.pace(t));
    }
    ASSERT_EQ(r.finish(video_frame_time(FRAMES)), "");
    unsetenv("SG_FAKE_DIR");
    const std::string video = read_file_bytes(dir / "video");
    ASSERT_EQ(video.size(), FRAMES * FRAME_BYTES);
    for (int n = 0; n < FRAMES; ++n)
        for (const size_t pixel : {size_t(0), size_t(480 * 1280 + 640), size_t(1280 * 960 - 1)}) {
            const size_t at = size_t(n) * FRAME_BYTES + pixel * 4;
            const uint32_t px = uint8_t(video[at]) | uint32_t(uint8_t(video[at + 1])) << 8 |
                                uint32_t(uint8_t(video[at + 2])) << 16;
            EXPECT_EQ(px, 0x010203u * uint32_t(n + 1)) << "frame " << n << " pixel " << pixel;
        }
    fs::remove_all(dir);
}

// What a recording holds when fed from power-on to 0.2 s with the pictures
// from `first_picture_time` on, starting at `start` (0: the whole run).
struct Recorded {
    std::string video, sound;
    uint64_t frames = 0;
};
Recorded record_from(const fs::path& dir, uint64_t start, uint64_t first_picture_time) {
    const fs::path fake = write_fake_ffmpeg(dir);
    setenv("SG_FAKE_DIR", dir.c_str(), 1);
    Recorder r(ScaleFilter::sharp);
    EXPECT_EQ(r.start((dir / "out.mkv").string(), fake.string()), "");
    r.set_start(start);
    const uint64_t tick = pc::HOST_TICK_PIT_CLOCKS;
    const uint64_t picture_times[] = {0, HZ * 35 / 1000, HZ / 10};
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
    std::vector<int16_t> block(2 * 220);
    uint64_t t = 0, shown = 0;
    int16_t level = 0;
    while (t + tick <= HZ / 5) {
        for (int16_t& v : block) v = level++;  // every sample its own, so that a shift shows
        r.play(block.data(), 220, 44'100, t);
        t += tick;
        for (; shown < 3 && picture_times[shown] <= t; ++shown)
            if (picture_times[shown] >= first_picture_time) r.show(solid(colours[shown], picture_times[shown]));
        EXPECT_TRUE(r.pace(t));
    }
    EXPECT_EQ(r.finish(HZ / 5), "");
    unsetenv("SG_FAKE_DIR");
    return {read_file_bytes(dir / "video"), read_file_bytes(dir / "sound"), r.frames_written()};
}

TEST(Recorder, ALaterStartHoldsTheWholeRecordingFromItsFirstFrameOn) {
    const fs::path whole_dir = temp_dir("whole"), part_dir = temp_dir("part");
    const Recorded whole = record_from(whole_dir, 0, 0);
    // Frame 3 is at 42.9 ms; the run-up shows the pictures of its last 20 ms
    // only (the one at 35 ms, on screen at the start).
    const uint64_t start = HZ * 40 / 1000;
    const Recorded part = record_from(part_dir, start, start - HZ / 50);
    ASSERT_EQ(whole.frames, 14u);
    EXPECT_EQ(part.frames, 11u);
    ASSERT_EQ(part.video.size(), 11 * FRAME_BYTES);
    EXPECT_TRUE(part.video == whole.video.substr(3 * FRAME_BYTES)) << "the frames differ";
    ASSERT_EQ(part.sound.size(), 11u * 630 * 4);
    EXPECT_TRUE(part.sound == whole.sound.substr(3 * 630 * 4)) << "the sound differs";
    fs::remove_all(whole_dir);
    fs::remove_all(part_dir);
}

TEST(Recorder, WithoutACardTheTrackIsSilence) {
    const fs::path dir = temp_dir("silent");
    const fs::path fake = write_fake_ffmpeg(dir);
    setenv("SG_FAKE_DIR", dir.c_str(), 1);
    Recorder r(ScaleFilter::sharp);
    ASSERT_EQ(r.start((dir / "out.mkv").string(), fake.string()), "");
    r.set_end_limit(HZ / 2);
    for (uint64_t t = 0; t <= HZ; t += pc::HOST_TICK_PIT_CLOCKS) ASSERT_TRUE(r.pace(t));
    ASSERT_EQ(r.finish(HZ), "");
    unsetenv("SG_FAKE_DIR");
    EXPECT_EQ(r.frames_written(), 35u);  // the limit, not the end, decides
    EXPECT_EQ(read_file_bytes(dir / "video"), std::string(35 * FRAME_BYTES, '\0'));
    EXPECT_EQ(read_file_bytes(dir / "sound"), std::string(35u * 630 * 4, '\0'));
    fs::remove_all(dir);
}

TEST(Recorder, FfmpegThatQuitsIsReported) {
    const fs::path dir = temp_dir("quits");
    const fs::path script = dir / "quitter";
    std::ofstream(script) << "#!/bin/sh\necho 'Unknown encoder libx264' >&2\nexit 1\n";
    fs::permissions(script, fs::perms::owner_all);
    Recorder r(ScaleFilter::sharp);
    ASSERT_EQ(r.start((dir / "out.mp4").string(), script.string()), "");
    bool stopped = false;
    for (uint64_t t = 0; t < 5 * HZ && !stopped; t += pc::HOST_TICK_PIT_CLOCKS) {
        if (t % (HZ / 70) < pc::HOST_TICK_PIT_CLOCKS) r.show(solid(uint32_t(t), t));
        stopped = !r.pace(t);
    }
    EXPECT_TRUE(stopped);
    const std::string e = r.finish(5 * HZ);
    // Whether the closed pipe or the child's end is noticed first depends on
    // the host's timing; either way the reason and the status are given.
    const bool ended = e.find("ffmpeg ended before the recording was finished (exit status 1)") != std::string::npos;
    const bool stopped_taking = e.find("ffmpeg stopped taking data (exit status 1)") != std::string::npos;
    EXPECT_TRUE(ended || stopped_taking) << e;
    EXPECT_NE(e.find("Unknown encoder libx264"), std::string::npos) << e;
    EXPECT_EQ(e.find('\n'), std::string::npos);
    fs::remove_all(dir);
}

// A lossless recording through the real ffmpeg, decoded again: every frame
// holds exactly the picture it should.
TEST(Recorder, LosslessRecordingReadsBackFrameForFrame) {
    if (!have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const fs::path dir = temp_dir("ffv1");
    const fs::path out = dir / "name with 'quotes'; and spaces.mkv";
    Recorder r(ScaleFilter::sharp);
    ASSERT_EQ(r.start(out.string()), "");
    r.set_end_limit(HZ / 7);  // ten frames, though the last pace goes past it
    const uint64_t tick = pc::HOST_TICK_PIT_CLOCKS;
    std::vector<int16_t> block;
    for (int i = 0; i < 220; ++i) {
        block.push_back(int16_t(i * 100));
        block.push_back(int16_t(-i * 100));
    }
    uint64_t t = 0;
    int next_picture = 0;
    while (t < HZ / 7) {
        r.play(block.data(), 220, 44'100, t);
        t += tick;
        // A new colour every 20 ms.
        while (uint64_t(next_picture) * HZ / 50 <= t) {
            r.show(solid(0x102030u * uint32_t(next_picture + 1), uint64_t(next_picture) * HZ / 50));
            ++next_picture;
        }
        ASSERT_TRUE(r.pace(t));
    }
    ASSERT_EQ(r.finish(HZ / 7), "");
    EXPECT_EQ(r.frames_written(), 10u);
    ASSERT_TRUE(fs::exists(out));

    const fs::path raw = dir / "frames.raw";
    const SpawnedProcess dec = spawn_process(
        {"ffmpeg", "-v", "error", "-i", "file:" + out.string(), "-fps_mode", "passthrough", "-f",
         "rawvideo", "-pix_fmt", "bgr0",
         "file:" + raw.string()},
        {});
    ASSERT_EQ(dec.error, "");
    ASSERT_EQ(wait_process(dec.pid), 0);
    const std::string frames = read_file_bytes(raw);
    ASSERT_EQ(frames.size(), 10 * FRAME_BYTES);
    for (int n = 0; n < 10; ++n) {
        // Frame n at n/70 s shows picture floor((n/70) / (1/50)) = floor(n * 50 / 70).
        const uint32_t want = 0x102030u * uint32_t(n * 50 / 70 + 1);
        const size_t at = size_t(n) * FRAME_BYTES + (100 * 1280 + 100) * 4;
        const uint32_t px = uint8_t(frames[at]) | uint32_t(uint8_t(frames[at + 1])) << 8 |
                            uint32_t(uint8_t(frames[at + 2])) << 16;
        EXPECT_EQ(px, want & 0xFFFFFF) << "frame " << n;
    }
    // The FLAC track holds the card's samples unchanged, 630 per frame.
    const fs::path pcm = dir / "sound.raw";
    const SpawnedProcess dec2 = spawn_process(
        {"ffmpeg", "-v", "error", "-i", "file:" + out.string(), "-f", "s16le", "file:" + pcm.string()},
        {});
    ASSERT_EQ(dec2.error, "");
    ASSERT_EQ(wait_process(dec2.pid), 0);
    const std::string sound = read_file_bytes(pcm);
    ASSERT_EQ(sound.size(), 10u * 630 * 4);
    for (size_t i = 0; i < 630; ++i) {
        const int16_t left = int16_t(uint8_t(sound[4 * i]) | uint8_t(sound[4 * i + 1]) << 8);
        EXPECT_EQ(left, int16_t((i % 220) * 100)) << i;
    }
    fs::remove_all(dir);
}

TEST(Chapters, EachStepCutToTheRecordingCountedFromItsFirstFrame) {
    ShowTimes t;
    t.parts = {{1, "start-up", HZ, 2 * HZ}, {2, "zoom", 2 * HZ, 10 * HZ}, {3, "credits", 10 * HZ, std::nullopt}};
    struct Case {
        uint64_t start, end;
        std::vector<Chapter> want;
    };
    // 2.5 s lies on no frame: the file begins with the frame after it, at 176/70 s.
    const uint64_t origin_ms = video_frame_time(video_frames_before(HZ * 5 / 2)) * 1000 / HZ - 2500;
    const Case cases[] = {
        {0, 20 * HZ, {{1000, 2000, "start-up"}, {2000, 10000, "zoom"}, {10000, 20000, "credits"}}},
        {2 * HZ, 5 * HZ, {{0, 3000, "zoom"}}},  // a step that runs on past the end is cut there
        {HZ * 5 / 2, 11 * HZ, {{0, 7500 - origin_ms, "zoom"}, {7500 - origin_ms, 8500 - origin_ms, "credits"}}},
        {11 * HZ, 12 * HZ, {{0, 1000, "credits"}}},  // a step still running when the times were taken
        {0, HZ / 2, {}},                             // before any step
    };
    for (const Case& c : cases) {
        const std::vector<Chapter> got = recording_chapters(t, c.start, c.end);
        ASSERT_EQ(got.size(), c.want.size()) << c.start << ".." << c.end;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].title, c.want[i].title);
            EXPECT_EQ(got[i].start_ms, c.want[i].start_ms) << got[i].title;
            EXPECT_EQ(got[i].end_ms, c.want[i].end_ms) << got[i].title;
        }
    }
}

TEST(Chapters, ARecordingEndedEarlyHoldsOnlyTheChaptersBeforeItsEnd) {
    const std::vector<Chapter> planned = {{0, 1000, "a"}, {1000, 5000, "b"}, {5000, 9000, "c"}};
    struct Case {
        uint64_t end_ms;
        std::vector<Chapter> want;
    };
    const Case cases[] = {
        {9000, planned},                                  // the planned end: unchanged
        {3000, {{0, 1000, "a"}, {1000, 3000, "b"}}},      // within a step: it is cut there
        {5000, {{0, 1000, "a"}, {1000, 5000, "b"}}},      // at a step's start: that step is not held
        {0, {}},                                          // no frame at all
    };
    for (const Case& c : cases) EXPECT_EQ(chapters_through(planned, c.end_ms), c.want) << c.end_ms;
}

TEST(Chapters, TheMetadataTextEscapesWhatItsSyntaxReserves) {
    EXPECT_EQ(ffmetadata_text({{0, 1500, "a=b;c#d\\e"}, {1500, 2000, "zoom"}}),
              ";FFMETADATA1\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=a\\=b\\;c\\#d\\\\e\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=2000\ntitle=zoom\n");
    const auto args = ffmpeg_arguments(RecordFormat::mp4, "/x.mp4", true);
    const auto at = [&](const std::string& a) { return std::find(args.begin(), args.end(), a) - args.begin(); };
    // An input's options come before its -i, and the output's maps after every input.
    EXPECT_LT(at("pipe:5"), at("-map"));
    EXPECT_EQ(args[size_t(at("pipe:5")) - 2], "ffmetadata");
    EXPECT_NE(std::find(args.begin(), args.end(), "-map_chapters"), args.end());
}

}  // namespace
}  // namespace sg::host
