#include "host/recorder.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "pc/machine.h"

namespace sg::host {

namespace {

constexpr size_t MAX_QUEUED_RUNS = 6;  // pictures waiting for the video thread
constexpr int CHILD_VIDEO_FD = 3;
constexpr int CHILD_SOUND_FD = 4;
constexpr size_t LOG_KEEP_BYTES = 4096;

// A write into a pipe whose reader has gone must fail with EPIPE rather than
// kill the process: SIGPIPE is blocked in the writing threads.
void block_sigpipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::string last_line(const std::string& text) {
    size_t end = text.find_last_not_of("\r\n \t");
    if (end == std::string::npos) return {};
    const size_t begin = text.find_last_of("\r\n", end);
    const size_t from = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(from, end + 1 - from);
}

}  // namespace

RecordFormat record_format_for(const std::string& path) {
    if (path.size() >= 4) {
        std::string ext = path.substr(path.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
        if (ext == ".mkv") return RecordFormat::mkv;
    }
    return RecordFormat::mp4;
}

std::vector<std::string> ffmpeg_arguments(RecordFormat format, const std::string& output_path) {
    const std::string size = std::to_string(RECORD_WIDTH) + "x" + std::to_string(RECORD_HEIGHT);
    std::vector<std::string> a = {
        "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        // video: raw frames on descriptor 3
        "-f", "rawvideo", "-pix_fmt", "bgr0", "-video_size", size,
        "-framerate", std::to_string(RECORD_FPS), "-thread_queue_size", "64",
        "-probesize", "32", "-analyzeduration", "0",
        "-i", "pipe:" + std::to_string(CHILD_VIDEO_FD),
        // sound: raw 16-bit stereo on descriptor 4
        "-f", "s16le", "-ar", std::to_string(TRACK_RATE_HZ), "-ac", "2",
        "-thread_queue_size", "1024", "-probesize", "32", "-analyzeduration", "0",
        "-i", "pipe:" + std::to_string(CHILD_SOUND_FD),
        "-map", "0:v", "-map", "1:a",
    };
    if (format == RecordFormat::mp4) {
        const std::vector<std::string> mp4 = {
            // ffmpeg's fast RGB to YUV path uses the BT.601 matrix, so the
            // stream is tagged as such (players would take an untagged
            // picture of this size for BT.709).
            "-vf", "format=yuv420p",
            "-c:v", "libx264", "-preset", "veryfast", "-crf", "16",
            "-colorspace", "smpte170m", "-color_primaries", "smpte170m",
            "-color_trc", "smpte170m", "-color_range", "tv",
            "-c:a", "aac", "-b:a", "192k",
            "-movflags", "+faststart", "-f", "mp4",
        };
        a.insert(a.end(), mp4.begin(), mp4.end());
    } else {
        const std::vector<std::string> mkv = {
            "-c:v", "ffv1", "-level", "3", "-slices", "4", "-slicecrc", "1", "-pix_fmt", "bgr0",
            "-c:a", "flac", "-f", "matroska",
        };
        a.insert(a.end(), mkv.begin(), mkv.end());
    }
    a.push_back("file:" + output_path);
    return a;
}

uint64_t video_frame_time(uint64_t n) { return n * pc::PIT_INPUT_HZ / RECORD_FPS; }

uint64_t video_frames_before(uint64_t t) {
    // The smallest n with n * PIT / 70 >= t, i.e. frames 0..n-1 start before t.
    if (t == 0) return 0;
    uint64_t n = (t * RECORD_FPS + pc::PIT_INPUT_HZ - 1) / pc::PIT_INPUT_HZ;
    while (n > 0 && video_frame_time(n - 1) >= t) --n;
    while (video_frame_time(n) < t) ++n;
    return n;
}

Recorder::Recorder(ScaleFilter filter)
    : filter_(filter), track_([this](const int16_t* f, size_t n) { push_sound(f, n); }) {}

Recorder::~Recorder() {
    if (pid_ > 0) {
        stop_threads();
        wait_process(pid_);
    }
}

std::string Recorder::start(const std::string& path, const std::string& program) {
    std::error_code ec;
    path_ = std::filesystem::absolute(path, ec).string();
    if (ec) path_ = path;
    // Created here first, so that an unwritable name is reported in our own
    // words before anything runs.
    const int probe = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (probe < 0) return "cannot write " + path + ": " + std::strerror(errno);
    close(probe);

    int video[2] = {-1, -1}, sound[2] = {-1, -1}, log[2] = {-1, -1};
    if (!make_pipe(video) || !make_pipe(sound) || !make_pipe(log)) {
        const std::string reason = std::strerror(errno);
        for (int fd : {video[0], video[1], sound[0], sound[1], log[0], log[1]})
            if (fd >= 0) close(fd);
        std::filesystem::remove(path_, ec);
        return "cannot make a pipe for ffmpeg: " + reason;
    }
    std::vector<std::string> argv = ffmpeg_arguments(record_format_for(path_), path_);
    argv[0] = program;
    SpawnedProcess child = spawn_process(
        argv, {{video[0], CHILD_VIDEO_FD}, {sound[0], CHILD_SOUND_FD}, {log[1], 2}});
    close(video[0]);
    close(sound[0]);
    close(log[1]);
    if (!child.error.empty()) {
        close(video[1]);
        close(sound[1]);
        close(log[0]);
        std::filesystem::remove(path_, ec);
        return "cannot start " + program + ": " + child.error +
               " (recording needs the ffmpeg program)";
    }
    pid_ = child.pid;
    video_fd_ = video[1];
    sound_fd_ = sound[1];
    log_fd_ = log[0];
    video_thread_ = std::thread([this] { video_thread_main(); });
    sound_thread_ = std::thread([this] { sound_thread_main(); });
    log_thread_ = std::thread([this] { log_thread_main(); });
    return {};
}

void Recorder::set_end_limit(uint64_t t) {
    end_limit_ = t;
    track_.set_limit(video_frames_before(t) * TRACK_FRAMES_PER_VIDEO_FRAME);
}

void Recorder::show(const pc::Picture& picture) {
    if (picture.time_pit_clocks > 0) emit_frames_through(picture.time_pit_clocks - 1);
    // The VGA sends a picture at every retrace, mostly the same as the last
    // one; an unchanged picture keeps its scaled frame.
    if (current_ && current_->width == picture.width && current_->height == picture.height &&
        current_->fill_height == picture.fill_height && current_->pixels == picture.pixels)
        return;
    current_ = std::make_shared<const pc::Picture>(picture);
}

void Recorder::play(const int16_t* frames, size_t frame_count, uint32_t rate_hz,
                    uint64_t first_frame_time) {
    track_.play(frames, frame_count, rate_hz, first_frame_time);
}

bool Recorder::pace(uint64_t now) {
    track_.catch_up(now);
    emit_frames_through(now);
    return !failed_.load();
}

void Recorder::emit_frames_through(uint64_t t) {
    if (end_limit_ == 0) return;
    t = std::min(t, end_limit_ - 1);
    uint64_t count = 0;
    while (video_frame_time(next_frame_ + count) <= t) ++count;
    if (count == 0) return;
    next_frame_ += count;
    push_run({current_, count});
}

void Recorder::push_run(Run run) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return runs_.size() < MAX_QUEUED_RUNS || failed_.load(); });
    if (failed_.load()) return;
    if (!runs_.empty() && runs_.back().picture == run.picture) {
        runs_.back().count += run.count;
    } else {
        runs_.push_back(std::move(run));
    }
    changed_.notify_all();
}

void Recorder::push_sound(const int16_t* frames, size_t frame_count) {
    std::lock_guard lock(mutex_);
    if (failed_.load()) return;
    sound_.emplace_back(frames, frames + frame_count * 2);
    changed_.notify_all();
}

bool Recorder::write_all(int fd, const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        const ssize_t n = write(fd, p, bytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            failed_.store(true);
            std::lock_guard lock(mutex_);
            changed_.notify_all();
            return false;
        }
        p += n;
        bytes -= size_t(n);
    }
    return true;
}

void Recorder::video_thread_main() {
    block_sigpipe();
    std::vector<uint32_t> frame;
    const pc::Picture* scaled_from = nullptr;
    bool have_frame = false;
    for (;;) {
        Run run;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !runs_.empty() || closing_ || failed_.load(); });
            if (runs_.empty() || failed_.load()) break;
            run = std::move(runs_.front());
            runs_.pop_front();
            changed_.notify_all();
        }
        if (!have_frame || run.picture.get() != scaled_from) {
            if (run.picture) {
                scale_picture(*run.picture, RECORD_WIDTH, RECORD_HEIGHT, filter_, frame);
            } else {
                frame.assign(size_t(RECORD_WIDTH) * RECORD_HEIGHT, 0);
            }
            scaled_from = run.picture.get();
            have_frame = true;
        }
        for (uint64_t i = 0; i < run.count; ++i)
            if (!write_all(video_fd_, frame.data(), frame.size() * sizeof(uint32_t))) break;
    }
    close(video_fd_);
    video_fd_ = -1;
}

void Recorder::sound_thread_main() {
    block_sigpipe();
    for (;;) {
        std::vector<int16_t> block;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !sound_.empty() || closing_ || failed_.load(); });
            if (sound_.empty() || failed_.load()) break;
            block = std::move(sound_.front());
            sound_.pop_front();
        }
        // s16le: the host is little-endian (see the frame format above).
        if (!write_all(sound_fd_, block.data(), block.size() * sizeof(int16_t))) break;
    }
    close(sound_fd_);
    sound_fd_ = -1;
}

void Recorder::log_thread_main() {
    char buf[1024];
    for (;;) {
        const ssize_t n = read(log_fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard lock(log_mutex_);
        log_.append(buf, size_t(n));
        if (log_.size() > LOG_KEEP_BYTES) log_.erase(0, log_.size() - LOG_KEEP_BYTES);
    }
    close(log_fd_);
    log_fd_ = -1;
}

void Recorder::stop_threads() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    if (video_thread_.joinable()) video_thread_.join();
    if (sound_thread_.joinable()) sound_thread_.join();
    if (log_thread_.joinable()) log_thread_.join();
}

std::string Recorder::finish(uint64_t end) {
    if (pid_ <= 0) return "the recording was not started";
    set_end_limit(std::min(end, end_limit_));
    if (end > 0) emit_frames_through(end - 1);
    track_.pad_to(next_frame_ * TRACK_FRAMES_PER_VIDEO_FRAME);
    stop_threads();
    const int status = wait_process(pid_);
    pid_ = -1;
    std::string reason;
    {
        std::lock_guard lock(log_mutex_);
        reason = last_line(log_);
    }
    if (status != 0 || failed_.load()) {
        std::string message = "ffmpeg failed writing " + path_;
        if (status != 0) message += " (exit status " + std::to_string(status) + ")";
        if (!reason.empty()) message += ": " + reason;
        return message;
    }
    return {};
}

}  // namespace sg::host
