// The recorder against ffmpeg alone on the same frames, in wall-clock time:
// two seconds of a moving 320x200 picture at 70 frames per second, with
// silent sound, into H.264 and into lossless FFV1. "FfmpegAlone" reads the
// bytes the recorder would send from files, with the recorder's own
// arguments; "FfmpegAloneFromRgb" is H.264 from bgr0 frames with ffmpeg
// converting them, as the recorder once sent them. Counters give frames per
// second; the recorder should come within 10 % of ffmpeg alone.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/record/process.h"
#include "host/record/recorder.h"
#include "pc/machine.h"

namespace {

namespace fs = std::filesystem;
using sg::host::RecordFormat;

constexpr int FRAMES = 140;

sg::pc::Picture moving_picture(int n) {
    sg::pc::Picture p;
    p.width = 320;
    p.height = 200;
    p.time_pit_clocks = sg::host::video_frame_time(uint64_t(n));
    p.pixels.resize(320 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            p.pixels[size_t(y * 320 + x)] = uint32_t(((x + n * 3) & 0xFF) << 16 | ((y + n) & 0xFF) << 8 | ((x ^ y) & 0xFF));
    return p;
}

fs::path bench_dir() {
    const fs::path d = fs::temp_directory_path() / ("sg_bench_recorder_" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
}

bool have_ffmpeg() {
    const sg::host::SpawnedProcess p = sg::host::spawn_process({"ffmpeg", "-version"}, {});
    return p.error.empty() && sg::host::wait_process(p.pid) == 0;
}

void record(benchmark::State& state, RecordFormat format) {
    if (!have_ffmpeg()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    std::vector<sg::pc::Picture> pictures;
    for (int n = 0; n < FRAMES; ++n) pictures.push_back(moving_picture(n));
    const fs::path out = bench_dir() / (format == RecordFormat::mp4 ? "out.mp4" : "out.mkv");
    for (auto _ : state) {
        sg::host::Recorder r(sg::host::ScaleFilter::sharp);
        if (!r.start(out.string()).empty()) {
            state.SkipWithError("the recorder did not start");
            return;
        }
        for (int n = 0; n < FRAMES; ++n) {
            r.show(pictures[size_t(n)]);
            r.pace(pictures[size_t(n)].time_pit_clocks);
        }
        if (!r.finish(sg::host::video_frame_time(FRAMES)).empty()) state.SkipWithError("the recording failed");
    }
    state.counters["frames/s"] = benchmark::Counter(double(FRAMES) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    fs::remove_all(out.parent_path());
}

// ffmpeg with the recorder's arguments, its two pipes replaced by files
// holding what the recorder sends; `from_rgb` sends bgr0 and lets ffmpeg
// convert.
void ffmpeg_alone(benchmark::State& state, RecordFormat format, bool from_rgb) {
    if (!have_ffmpeg()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    const fs::path dir = bench_dir();
    const fs::path video = dir / "video.raw", sound = dir / "sound.raw";
    {
        std::ofstream v(video, std::ios::binary);
        std::vector<uint32_t> scratch;
        std::vector<uint8_t> frame;
        for (int n = 0; n < FRAMES; ++n) {
            const sg::pc::Picture p = moving_picture(n);
            sg::host::make_record_frame(&p, from_rgb ? RecordFormat::mkv : format, sg::host::ScaleFilter::sharp,
                                        scratch, frame);
            v.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
        }
        std::ofstream(sound, std::ios::binary)
            << std::string(size_t(FRAMES) * sg::host::TRACK_FRAMES_PER_VIDEO_FRAME * 4, '\0');
    }
    const fs::path out = dir / (format == RecordFormat::mp4 ? "alone.mp4" : "alone.mkv");
    std::vector<std::string> args = sg::host::ffmpeg_arguments(format, out.string());
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "pipe:3") args[i] = "file:" + video.string();
        if (args[i] == "pipe:4") args[i] = "file:" + sound.string();
        if (from_rgb && args[i] == "yuv420p") args[i] = "bgr0";
    }
    if (from_rgb) {
        // Conversion by ffmpeg before the encoder.
        const auto codec = std::find(args.begin(), args.end(), "-c:v");
        const std::vector<std::string> vf = {"-vf", "format=yuv420p"};
        args.insert(codec, vf.begin(), vf.end());
    }
    for (auto _ : state) {
        const sg::host::SpawnedProcess p = sg::host::spawn_process(args, {});
        if (!p.error.empty() || sg::host::wait_process(p.pid) != 0) state.SkipWithError("ffmpeg failed");
    }
    state.counters["frames/s"] = benchmark::Counter(double(FRAMES) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    fs::remove_all(dir);
}

void BM_RecorderH264(benchmark::State& state) { record(state, RecordFormat::mp4); }
void BM_FfmpegAloneH264(benchmark::State& state) { ffmpeg_alone(state, RecordFormat::mp4, false); }
void BM_FfmpegAloneH264FromRgb(benchmark::State& state) { ffmpeg_alone(state, RecordFormat::mp4, true); }
void BM_RecorderFfv1(benchmark::State& state) { record(state, RecordFormat::mkv); }
void BM_FfmpegAloneFfv1(benchmark::State& state) { ffmpeg_alone(state, RecordFormat::mkv, false); }

BENCHMARK(BM_RecorderH264)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegAloneH264)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegAloneH264FromRgb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RecorderFfv1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegAloneFfv1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
