#include "host/record/recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "cli/output_file.h"
#include "host/pacing/program_run.h"
#include "pc/machine.h"

namespace sg::host {

namespace {

constexpr size_t MAX_QUEUED_JOBS = 8;  // runs of frames made or being made ahead of the pipe
constexpr unsigned MAX_WORKERS = 3;
// The video pipe holds a whole frame where the system allows it, else 1 MiB
// (the unprivileged limit by default); 64 KiB makes every frame 75 writes.
constexpr int PIPE_BYTES_WANTED[] = {8 << 20, 1 << 20};
constexpr int WRITE_POLL_MS = 100;  // how often a blocked write looks for ffmpeg's end
// ffmpeg that has met a fatal error stops reading one input and waits, for
// ever, for its thread on the other to finish. A pipe that takes nothing
// for this long after ffmpeg has printed an error (it prints errors only),
// or for the longer time in any case, is taken for that.
constexpr auto STALL_AFTER_ERROR = std::chrono::seconds(2);
constexpr auto STALL_LIMIT = std::chrono::seconds(30);
// ffmpeg told to stop (SIGTERM) stops reading and waits for its input
// threads, one of which sleeps reading the sound pipe, empty because the
// machine waits behind the full video pipe: nothing ever wakes it. A pipe
// that takes nothing while ffmpeg uses no processor time and all its threads
// sleep on locks or on that read is taken for that: a slow encoder uses
// time, a slow disk or a slow reader of the output keeps a thread writing.
constexpr auto IDLE_FIRST_LOOK = std::chrono::milliseconds(500);  // into a stall
constexpr auto IDLE_LIMIT = std::chrono::seconds(1);                // seen idle throughout
// After a failure, how long ffmpeg may take to end once its pipes are closed.
constexpr auto END_GRACE = std::chrono::seconds(5);
constexpr int CHILD_VIDEO_FD = 3;
constexpr int CHILD_SOUND_FD = 4;
constexpr int CHILD_CHAPTERS_FD = 5;
constexpr size_t LOG_KEEP_BYTES = 4096;

// A write into a pipe whose reader has gone must fail with EPIPE rather than
// kill the process: SIGPIPE is blocked in the writing threads.
void block_sigpipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void enlarge_pipe(int fd) {
    for (int bytes : PIPE_BYTES_WANTED)
        if (fcntl(fd, F_SETPIPE_SZ, bytes) >= 0) return;
}

// Writes `text` into the pipe and closes its writing end (fds[1] is -1
// after); false when it does not fit or the write fails.
bool enlarge_and_fill(int fds[2], const std::string& text) {
    if (fcntl(fds[1], F_GETPIPE_SZ) < int(text.size())) fcntl(fds[1], F_SETPIPE_SZ, int(text.size()));
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    const ssize_t n = write(fds[1], text.data(), text.size());
    close(fds[1]);
    fds[1] = -1;
    if (n != ssize_t(text.size())) {
        if (n >= 0) errno = EMSGSIZE;
        return false;
    }
    return true;
}

mode_t new_file_mode() {
    // What open(..., 0666) would give: the process's umask, read by setting
    // it and putting it back (done before any thread of ours runs).
    const mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

// A new empty file ".NAME.XXXXXX" beside `target`, of permissions `mode`,
// removed by a second interrupt until dropped; empty, with errno
// set, when it cannot be made.
std::string make_temporary_beside(const std::filesystem::path& target, mode_t mode) {
    std::string name = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return {};
    fchmod(fd, mode);
    close(fd);
    cli::add_pending_output(name);
    return name;
}

// Milliseconds from the recording's first frame, at virtual time `origin`,
// to virtual time t (none before it).
uint64_t ms_from(uint64_t origin, uint64_t t) {
    return t <= origin ? 0 : (t - origin) * 1000 / pc::PIT_INPUT_HZ;
}

const char* muxer_name(RecordFormat format) {
    switch (format) {
    case RecordFormat::mp4: return "mp4";
    case RecordFormat::mkv: return "matroska";
    case RecordFormat::webm: return "webm";
    case RecordFormat::gif: return "gif";
    }
    return "";
}

std::string last_line(const std::string& text) {
    size_t end = text.find_last_not_of("\r\n \t");
    if (end == std::string::npos) return {};
    const size_t begin = text.find_last_of("\r\n", end);
    const size_t from = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(from, end + 1 - from);
}

}  // namespace

std::optional<RecordFormat> record_format_for(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (ext == ".mp4") return RecordFormat::mp4;
    if (ext == ".mkv") return RecordFormat::mkv;
    if (ext == ".webm") return RecordFormat::webm;
    if (ext == ".gif") return RecordFormat::gif;
    return std::nullopt;
}

size_t record_frame_bytes(RecordFormat format) {
    const size_t pixels = size_t(RECORD_WIDTH) * RECORD_HEIGHT;
    return record_takes_yuv(format) ? pixels * 3 / 2 : pixels * 4;
}

RecordFrameMaker::RecordFrameMaker(RecordFormat format, ScaleFilter filter)
    : format_(format), scaler_(RECORD_WIDTH, RECORD_HEIGHT, filter) {}

void RecordFrameMaker::make(const pc::Picture* picture, std::vector<uint8_t>& frame) {
    static const pc::Picture black;
    frame.resize(record_frame_bytes(format_));
    if (record_takes_yuv(format_)) {
        scaler_.to_yuv420(picture ? *picture : black, frame.data());
    } else {
        // bgr0 is 0x00RRGGBB in little-endian memory: the pixels as they are.
        scaler_.to_rgb(picture ? *picture : black, reinterpret_cast<uint32_t*>(frame.data()), RECORD_WIDTH);
    }
}

std::vector<std::string> ffmpeg_arguments(RecordFormat format, const std::string& output_path,
                                          bool with_chapters) {
    const std::string size = std::to_string(RECORD_WIDTH) + "x" + std::to_string(RECORD_HEIGHT);
    std::vector<std::string> a = {
        "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        // video: raw frames on descriptor 3
        "-f", "rawvideo", "-pix_fmt", record_takes_yuv(format) ? "yuv420p" : "bgr0",
        "-video_size", size,
        "-framerate", std::to_string(RECORD_FPS), "-thread_queue_size", "64",
        "-probesize", "32", "-analyzeduration", "0",
        "-i", "pipe:" + std::to_string(CHILD_VIDEO_FD),
    };
    auto add = [&a](std::initializer_list<std::string> more) { a.insert(a.end(), more); };
    const bool sound = record_has_sound(format);
    if (sound)  // raw 16-bit stereo on descriptor 4
        add({"-f", "s16le", "-ar", std::to_string(TRACK_RATE_HZ), "-ac", "2", "-thread_queue_size", "1024",
             "-probesize", "32", "-analyzeduration", "0", "-i", "pipe:" + std::to_string(CHILD_SOUND_FD)});
    // Options before an -i are that input's: the chapters' input comes
    // before the output's maps.
    if (with_chapters && record_has_chapters(format))
        add({"-f", "ffmetadata", "-i", "pipe:" + std::to_string(CHILD_CHAPTERS_FD), "-map_chapters",
             sound ? "2" : "1"});
    // The frames arrive as BT.601 YUV where the encoder takes YUV, so the
    // stream is tagged as such (players would take an untagged picture of
    // this size for BT.709).
    const std::initializer_list<std::string> bt601 = {"-colorspace", "smpte170m", "-color_primaries", "smpte170m",
                                                      "-color_trc", "smpte170m", "-color_range", "tv"};
    switch (format) {
    case RecordFormat::mp4:
        add({"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "veryfast", "-crf", "16"});
        add(bt601);
        add({"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", muxer_name(format)});
        break;
    case RecordFormat::mkv:
        add({"-map", "0:v", "-map", "1:a", "-c:v", "ffv1", "-level", "3", "-slices", "4", "-slicecrc", "1",
             "-pix_fmt", "bgr0", "-c:a", "flac", "-f", muxer_name(format)});
        break;
    case RecordFormat::webm:
        // Constant quality; "good" at a high speed setting with row threads
        // keeps VP9 within a few times the show's own pace.
        add({"-map", "0:v", "-map", "1:a", "-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-deadline", "good",
             "-cpu-used", "4", "-row-mt", "1"});
        add(bt601);
        add({"-c:a", "libopus", "-b:a", "160k", "-f", muxer_name(format)});
        break;
    case RecordFormat::gif:
        // The 4:3 screen at 320x240 (each output pixel the mean of its 4x4,
        // so a 320-wide mode keeps its own pixels), at half the frame rate
        // (GIF counts delays in hundredths), a palette made for each frame.
        add({"-filter_complex",
             "[0:v]fps=35,scale=320:240:flags=area,split[a][b];[a]palettegen=stats_mode=single[p];"
             "[b][p]paletteuse=new=1:dither=none[out]",
             "-map", "[out]", "-loop", "0", "-f", muxer_name(format)});
        break;
    }
    a.push_back("file:" + output_path);
    return a;
}

std::vector<Chapter> recording_chapters(const ShowTimes& times, uint64_t start, uint64_t end) {
    // Times in the file count from its first frame, the first at or after
    // the start.
    const uint64_t origin = video_frame_time(video_frames_before(start));
    auto ms = [origin](uint64_t t) { return ms_from(origin, t); };
    std::vector<Chapter> chapters;
    for (const PartSpan& p : times.parts) {
        const uint64_t from = std::max(p.start_pit_clocks, start);
        const uint64_t to = std::min(p.end_pit_clocks.value_or(end), end);
        if (to <= from || ms(to) <= ms(from)) continue;
        chapters.push_back({ms(from), ms(to), p.name});
    }
    return chapters;
}

std::vector<Chapter> chapters_through(const std::vector<Chapter>& chapters, uint64_t end_ms) {
    std::vector<Chapter> held;
    for (const Chapter& c : chapters) {
        if (c.start_ms >= end_ms) continue;
        held.push_back(c);
        held.back().end_ms = std::min(c.end_ms, end_ms);
    }
    return held;
}

std::vector<std::string> ffmpeg_rechapter_arguments(RecordFormat format, const std::string& input_path,
                                                    const std::string& output_path) {
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                                  "-i", "file:" + input_path,
                                  "-f", "ffmetadata", "-i", "pipe:" + std::to_string(CHILD_CHAPTERS_FD),
                                  "-map", "0:v", "-map", "0:a", "-map_chapters", "1", "-c", "copy"};
    if (format == RecordFormat::mp4) a.insert(a.end(), {"-movflags", "+faststart"});
    a.insert(a.end(), {"-f", muxer_name(format), "file:" + output_path});
    return a;
}

std::string ffmetadata_text(const std::vector<Chapter>& chapters) {
    std::string text = ";FFMETADATA1\n";
    for (const Chapter& c : chapters) {
        text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(c.start_ms) +
                "\nEND=" + std::to_string(c.end_ms) + "\ntitle=";
        for (char ch : c.title) {
            if (ch == '=' || ch == ';' || ch == '#' || ch == '\\' || ch == '\n') text += '\\';
            text += ch;
        }
        text += '\n';
    }
    return text;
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
        // Abandoned before finish(): stop feeding ffmpeg; it ends at the
        // closed pipes, and its unfinished file goes.
        fail("the recording was abandoned");
        stop_threads();
        discard_working_file();
    }
}

std::string Recorder::start(const std::string& path, const std::string& program,
                            bool replace_existing) {
    namespace fs = std::filesystem;
    const auto format = record_format_for(path);
    if (!format) return "cannot record into " + path + ": the name must end in .mp4, .mkv, .webm or .gif";
    format_ = *format;
    program_ = program;
    replace_existing_ = replace_existing;
    std::error_code ec;
    fs::path target = fs::absolute(path, ec);
    if (ec) target = path;
    // A link is followed: the file it names is the one replaced.
    if (fs::is_symlink(target, ec)) target = fs::weakly_canonical(target, ec);
    path_ = target.string();

    const fs::file_status status = fs::status(target, ec);
    if (fs::is_directory(status)) return "cannot write " + path + ": " + std::strerror(EISDIR);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A device or a pipe cannot be replaced by a rename: written directly.
        const int probe = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (probe < 0) return "cannot write " + path + ": " + std::strerror(errno);
        close(probe);
        working_path_ = path_;
    } else {
        working_path_ = make_temporary_beside(target, new_file_mode());
        if (working_path_.empty()) return "cannot write " + path + ": " + std::strerror(errno);
    }

    int video[2] = {-1, -1}, sound[2] = {-1, -1}, log[2] = {-1, -1}, chapters[2] = {-1, -1};
    const std::string metadata =
        chapters_.empty() || !record_has_chapters(format_) ? std::string() : ffmetadata_text(chapters_);
    const bool with_sound = record_has_sound(format_);
    // The chapters are written whole before ffmpeg starts: a pipe holds far
    // more than a show's few lines.
    const bool made = make_pipe(video) && make_pipe(sound) && make_pipe(log) &&
                      (metadata.empty() || (make_pipe(chapters) && enlarge_and_fill(chapters, metadata)));
    if (!made) {
        const std::string reason = std::strerror(errno);
        for (int fd : {video[0], video[1], sound[0], sound[1], log[0], log[1], chapters[0], chapters[1]})
            if (fd >= 0) close(fd);
        discard_working_file();
        return "cannot make a pipe for ffmpeg: " + reason;
    }
    enlarge_pipe(video[1]);
    std::vector<std::string> argv = ffmpeg_arguments(format_, working_path_, !metadata.empty());
    argv[0] = program;
    std::vector<std::pair<int, int>> fd_map = {{video[0], CHILD_VIDEO_FD}, {log[1], 2}};
    if (with_sound) fd_map.push_back({sound[0], CHILD_SOUND_FD});
    if (!metadata.empty()) fd_map.push_back({chapters[0], CHILD_CHAPTERS_FD});
    SpawnedProcess child = spawn_process(argv, fd_map, true);
    close(video[0]);
    close(sound[0]);
    close(log[1]);
    if (chapters[0] >= 0) close(chapters[0]);
    if (!child.error.empty()) {
        close(video[1]);
        close(sound[1]);
        close(log[0]);
        discard_working_file();
        return "cannot start " + program + ": " + child.error +
               " (recording needs the ffmpeg program)";
    }
    pid_ = child.pid;
    video_fd_ = video[1];
    sound_fd_ = sound[1];
    if (!with_sound) {
        // A file without sound: the card's is made and dropped.
        close(sound_fd_);
        sound_fd_ = -1;
    }
    log_fd_ = log[0];
    // Our ends never block: a write that cannot go on waits in poll(), so
    // that it notices ffmpeg's end.
    for (int fd : {video_fd_, sound_fd_})
        if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, MAX_WORKERS);
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { worker_main(); });
    video_thread_ = std::thread([this] { video_thread_main(); });
    if (with_sound) sound_thread_ = std::thread([this] { sound_thread_main(); });
    log_thread_ = std::thread([this] { log_thread_main(); });
    watch_thread_ = std::thread([this] { watch_thread_main(); });
    return {};
}

void Recorder::set_end_limit(uint64_t t) {
    end_limit_ = t;
    track_.set_limit(video_frames_before(t) * TRACK_FRAMES_PER_VIDEO_FRAME);
}

void Recorder::set_start(uint64_t t) {
    first_frame_ = next_frame_ = video_frames_before(t);
    track_.set_start(next_frame_ * TRACK_FRAMES_PER_VIDEO_FRAME);
}

void Recorder::show(const pc::Picture& picture) {
    if (picture.time_pit_clocks > 0) emit_frames_through(picture.time_pit_clocks - 1);
    // The VGA sends a picture at every retrace, mostly the same as the last
    // one; an unchanged picture keeps its frame.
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
    push_run(current_, count);
}

void Recorder::push_run(std::shared_ptr<const pc::Picture> picture, uint64_t count) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return jobs_.size() < MAX_QUEUED_JOBS || failed_.load(); });
    if (failed_.load()) return;
    if (!jobs_.empty() && jobs_.back()->picture == picture) {
        // Still queued, so not yet being written: it simply lasts longer.
        jobs_.back()->count += count;
        return;
    }
    auto job = std::make_unique<Job>();
    job->picture = std::move(picture);
    job->count = count;
    jobs_.push_back(std::move(job));
    work_.notify_one();
}

void Recorder::push_sound(const int16_t* frames, size_t frame_count) {
    if (!record_has_sound(format_)) return;
    std::lock_guard lock(mutex_);
    if (failed_.load()) return;
    sound_.emplace_back(frames, frames + frame_count * 2);
    sound_ready_.notify_one();
}

void Recorder::wake_all() {
    for (std::condition_variable* cv : {&room_, &work_, &frame_ready_, &sound_ready_, &child_end_})
        cv->notify_all();
}

void Recorder::fail(std::string reason) {
    std::lock_guard lock(mutex_);
    if (failure_.empty()) failure_ = std::move(reason);
    failed_.store(true);
    wake_all();
}

bool Recorder::write_all(int fd, const void* data, size_t bytes, bool by_reference) {
    using Clock = std::chrono::steady_clock;
    const auto* p = static_cast<const uint8_t*>(data);
    Clock::time_point last_taken = Clock::now();
    // Since when, in a stall, ffmpeg has been seen idle, and its processor
    // time then.
    std::optional<ProcessActivity> idle;
    Clock::time_point idle_since;
    const int child_sound_fd = record_has_sound(format_) ? CHILD_SOUND_FD : -1;
    while (bytes > 0) {
        if (failed_.load()) return false;
        ssize_t n;
        if (by_reference && splice_frames_) {
            iovec part{const_cast<uint8_t*>(p), bytes};
            n = vmsplice(fd, &part, 1, SPLICE_F_NONBLOCK);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS || errno == EPERM)) {
                splice_frames_ = false;  // a system without it: copies from here on
                continue;
            }
        } else {
            n = write(fd, p, bytes);
        }
        if (n >= 0) {
            p += n;
            bytes -= size_t(n);
            last_taken = Clock::now();
            idle.reset();
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
            pollfd waiting{fd, POLLOUT, 0};
            poll(&waiting, 1, WRITE_POLL_MS);
            const auto stalled = Clock::now() - last_taken;
            bool complained = false;
            {
                std::lock_guard lock(log_mutex_);
                complained = !last_line(log_).empty();
            }
            if ((complained && stalled >= STALL_AFTER_ERROR) || stalled >= STALL_LIMIT) {
                fail("ffmpeg stopped taking data");
                return false;
            }
            if (stalled >= IDLE_FIRST_LOOK) {
                const std::optional<ProcessActivity> look = process_activity(pid_, child_sound_fd);
                if (!look || !look->only_waits) {
                    idle.reset();
                } else if (!idle || idle->cpu_ticks != look->cpu_ticks) {
                    idle = look;
                    idle_since = Clock::now();
                } else if (Clock::now() - idle_since >= IDLE_LIMIT) {
                    fail("ffmpeg stopped taking data and stands idle, as when it is told to stop");
                    return false;
                }
            }
            continue;
        }
        fail(errno == EPIPE ? std::string("ffmpeg stopped taking data")
                            : "cannot send data to ffmpeg: " + std::string(std::strerror(errno)));
        return false;
    }
    return true;
}

void Recorder::worker_main() {
    RecordFrameMaker maker(format_, filter_);
    for (;;) {
        Job* job = nullptr;
        std::vector<uint8_t> frame;
        {
            std::unique_lock lock(mutex_);
            auto unclaimed = [&] {
                for (auto& j : jobs_)
                    if (!j->claimed) return j.get();
                return static_cast<Job*>(nullptr);
            };
            work_.wait(lock, [&] { return failed_.load() || closing_ || unclaimed(); });
            job = failed_.load() ? nullptr : unclaimed();
            if (!job) return;
            job->claimed = true;
            if (!spare_frames_.empty()) {
                frame = std::move(spare_frames_.back());
                spare_frames_.pop_back();
            }
        }
        maker.make(job->picture.get(), frame);
        std::lock_guard lock(mutex_);
        job->frame = std::move(frame);
        job->ready = true;
        frame_ready_.notify_one();
    }
}

void Recorder::video_thread_main() {
    block_sigpipe();
    bool broken = false;
    uint64_t sent_bytes = 0;
    while (!broken) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            frame_ready_.wait(lock, [&] {
                return failed_.load() || (!jobs_.empty() && jobs_.front()->ready) ||
                       (closing_ && jobs_.empty());
            });
            if (failed_.load() || jobs_.empty()) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            room_.notify_one();
        }
        for (uint64_t i = 0; i < job->count && !broken; ++i) {
            broken = !write_all(video_fd_, job->frame.data(), job->frame.size(), true);
            if (!broken) sent_bytes += job->frame.size();
        }
        in_pipe_.push_back({std::move(job->frame), sent_bytes});
        // The frames ffmpeg has read all of may be made again.
        int unread = 0;
        const uint64_t read_bytes = ioctl(video_fd_, FIONREAD, &unread) == 0 ? sent_bytes - uint64_t(unread) : 0;
        std::lock_guard lock(mutex_);
        while (!in_pipe_.empty() && in_pipe_.front().end_bytes <= read_bytes) {
            spare_frames_.push_back(std::move(in_pipe_.front().frame));
            in_pipe_.pop_front();
        }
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
            sound_ready_.wait(lock, [&] { return !sound_.empty() || closing_ || failed_.load(); });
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

void Recorder::watch_thread_main() {
    const int status = wait_process(pid_);
    std::lock_guard lock(mutex_);
    child_ended_ = true;
    child_status_ = status;
    if (!closing_) {
        if (failure_.empty()) failure_ = "ffmpeg ended before the recording was finished";
        failed_.store(true);
    }
    wake_all();
}

void Recorder::stop_threads() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        wake_all();
    }
    for (std::thread& w : workers_) w.join();
    workers_.clear();
    // The pipes close as these two end, so ffmpeg ends after them.
    if (video_thread_.joinable()) video_thread_.join();
    if (sound_thread_.joinable()) sound_thread_.join();
    if (failed_.load()) {
        // A broken recording is not worth waiting on: ffmpeg gets a moment
        // to end at its closed inputs, then is stopped.
        std::unique_lock lock(mutex_);
        if (!child_end_.wait_for(lock, END_GRACE, [&] { return child_ended_; })) kill(pid_, SIGKILL);
    }
    if (watch_thread_.joinable()) watch_thread_.join();
    if (log_thread_.joinable()) log_thread_.join();
    in_pipe_.clear();  // ffmpeg has ended: its pipe holds none of them now
    pid_ = -1;
}

void Recorder::discard_working_file() {
    if (!working_path_.empty() && working_path_ != path_) {
        cli::drop_pending_output(working_path_);
        std::error_code ec;
        std::filesystem::remove(working_path_, ec);
    }
}

std::string Recorder::rechapter(uint64_t end_ms) {
    // The copy takes the working file's permissions (umask() is not to be
    // read again while other threads may make files).
    struct stat working {};
    if (stat(working_path_.c_str(), &working) != 0) return std::strerror(errno);
    const std::string copy = make_temporary_beside(path_, working.st_mode & 07777);
    if (copy.empty()) return std::strerror(errno);
    auto drop_copy = [&copy] {
        cli::drop_pending_output(copy);
        std::error_code ec;
        std::filesystem::remove(copy, ec);
    };
    int chapters[2] = {-1, -1}, log[2] = {-1, -1};
    if (!make_pipe(chapters) || !enlarge_and_fill(chapters, ffmetadata_text(chapters_through(chapters_, end_ms))) ||
        !make_pipe(log)) {
        const std::string why = std::string("cannot make a pipe for ffmpeg: ") + std::strerror(errno);
        for (int p : {chapters[0], chapters[1], log[0], log[1]})
            if (p >= 0) close(p);
        drop_copy();
        return why;
    }
    std::vector<std::string> argv = ffmpeg_rechapter_arguments(format_, working_path_, copy);
    argv[0] = program_;
    const SpawnedProcess child = spawn_process(argv, {{chapters[0], CHILD_CHAPTERS_FD}, {log[1], 2}}, true);
    close(chapters[0]);
    close(log[1]);
    // Its messages are read to their end before it is waited for, so that
    // a full pipe never holds it up.
    std::string messages;
    char buf[1024];
    for (ssize_t n; (n = read(log[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        messages.append(buf, size_t(n));
        if (messages.size() > LOG_KEEP_BYTES) messages.erase(0, messages.size() - LOG_KEEP_BYTES);
    }
    close(log[0]);
    if (!child.error.empty()) {
        drop_copy();
        return "cannot start " + program_ + ": " + child.error;
    }
    const int status = wait_process(child.pid);
    if (status != 0) {
        drop_copy();
        const std::string line = last_line(messages);
        return "ffmpeg failed (exit status " + std::to_string(status) + ")" + (line.empty() ? "" : ": " + line);
    }
    if (std::rename(copy.c_str(), working_path_.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        drop_copy();
        return why;
    }
    cli::drop_pending_output(copy);
    return {};
}

std::string Recorder::finish(uint64_t end) {
    if (pid_ <= 0) return "the recording was not started";
    set_end_limit(std::min(end, end_limit_));
    if (end > 0) emit_frames_through(end - 1);
    track_.pad_to(next_frame_ * TRACK_FRAMES_PER_VIDEO_FRAME);
    stop_threads();
    std::string reason;
    {
        std::lock_guard lock(log_mutex_);
        reason = last_line(log_);
    }
    if (child_status_ != 0 || failed_.load()) {
        std::string message = failure_.empty() ? "ffmpeg failed writing " + path_ : failure_;
        if (child_status_ != 0) message += " (exit status " + std::to_string(child_status_) + ")";
        if (!reason.empty()) message += ": " + reason;
        discard_working_file();
        return message;
    }
    if (working_path_ == path_) return {};
    // Where the frames end: the end asked for, or an earlier one (an
    // interrupt) that the chapters, read at ffmpeg's start, do not know.
    const uint64_t end_ms = ms_from(video_frame_time(first_frame_), std::min(end, end_limit_));
    if (record_has_chapters(format_) && chapters_through(chapters_, end_ms) != chapters_) {
        // The recording itself is whole up to its end, so a copy that fails
        // costs only the chapters' cut: the file is kept and the fault said.
        if (const std::string why = rechapter(end_ms); !why.empty())
            report("cannot cut the chapters to the recording's end (" + why + "); " + path_ +
                   " keeps the chapters of the whole run asked for");
    }
    const int moved = replace_existing_
                          ? std::rename(working_path_.c_str(), path_.c_str())
                          : renameat2(AT_FDCWD, working_path_.c_str(), AT_FDCWD, path_.c_str(),
                                      RENAME_NOREPLACE);
    if (moved != 0) {
        const std::string why = std::strerror(errno);
        cli::drop_pending_output(working_path_);  // kept on purpose, and said
        return "cannot put the recording in place as " + path_ + ": " + why + " (it is kept as " +
               working_path_ + ")";
    }
    cli::drop_pending_output(working_path_);
    return {};
}

}  // namespace sg::host
