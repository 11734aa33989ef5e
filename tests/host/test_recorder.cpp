// The recorder: its ffmpeg command, how the program is started (never
// through a shell), the mapping of pictures to constant-rate frames and the
// sound to match, and a real recording read back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/record/process.h"
#include "host/record/recorder.h"
#include "pc/machine.h"

namespace sg::host {
namespace {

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

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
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

TEST(RecordFormat, Mp4OrMkvByTheExtensionAndNothingElse) {
    const std::pair<const char*, std::optional<RecordFormat>> cases[] = {
        {"a.mkv", RecordFormat::mkv},     {"/x/y/SHOW.MKV", RecordFormat::mkv},
        {"a.mp4", RecordFormat::mp4},     {"a.mkv.mp4", RecordFormat::mp4},
        {"x.avi", std::nullopt},          {"x.webm", std::nullopt},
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
    EXPECT_NE(e.find("must end in .mp4 or .mkv"), std::string::npos) << e;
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
                bool stopped = false;
                for (uint64_t t = 0; t < 20 * HZ && !stopped; t += pc::HOST_TICK_PIT_CLOCKS) {
                    if (t % (HZ / 70) < pc::HOST_TICK_PIT_CLOCKS) r.show(solid(uint32_t(t), t));
                    stopped = !r.pace(t);
                }
                EXPECT_TRUE(stopped) << c.name;
                error = r.finish(20 * HZ);
            }
        }
        EXPECT_NE(error.find(c.mention), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
        EXPECT_EQ(read_all(keep), "precious") << c.name;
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
    EXPECT_EQ(read_all(keep), "precious");
    ASSERT_EQ(r.finish(HZ / 2), "");
    EXPECT_EQ(read_all(keep), "recorded");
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
    EXPECT_EQ(read_all(target), "someone else's");
    EXPECT_EQ(read_all(r.working_path()), "recorded");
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
    const std::string video = read_all(dir / "video");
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
    const std::string sound = read_all(dir / "sound");
    EXPECT_EQ(sound.size(), 14u * 630 * 4);
    fs::remove_all(dir);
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
    EXPECT_EQ(read_all(dir / "video"), std::string(35 * FRAME_BYTES, '\0'));
    EXPECT_EQ(read_all(dir / "sound"), std::string(35u * 630 * 4, '\0'));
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
    const std::string frames = read_all(raw);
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
    const std::string sound = read_all(pcm);
    ASSERT_EQ(sound.size(), 10u * 630 * 4);
    for (size_t i = 0; i < 630; ++i) {
        const int16_t left = int16_t(uint8_t(sound[4 * i]) | uint8_t(sound[4 * i + 1]) << 8);
        EXPECT_EQ(left, int16_t((i % 220) * 100)) << i;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace sg::host
