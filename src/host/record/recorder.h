// The recorder: a monitor and speaker that turn the machine's pictures and
// sound into a video file through the ffmpeg program.
//
// Video is a constant 70 frames per second of RECORD_WIDTH x RECORD_HEIGHT
// (4:3). Frame n stands for virtual time n/70 s and shows the picture the
// monitor was showing then: the newest one whose retrace came at or before
// that time. The VGA's 70 Hz modes thus map one retrace to one frame (the
// retrace runs at 70.09 Hz, so one picture in about 800 is skipped); the
// 60 Hz modes repeat one picture in six. Sound is the card's output resampled
// to 44,100 Hz, 630 samples to a frame, aligned to virtual time by
// `SoundTrack`, silent without a card.
//
// Raw frames go to ffmpeg on its descriptor 3 and raw sound (s16le) on
// descriptor 4, each fed by its own thread so that neither pipe can stall the
// other. Each distinct picture is scaled once, and converted to what the
// encoder takes (planar BT.601 YUV 4:2:0 for H.264, bgr0 for lossless FFV1),
// by a few worker threads; a run of equal frames is one job, its frame made
// once and written as often as it lasts; frames go into the pipe by
// reference (the kernel takes their pages, not a copy), each buffer made
// again only once ffmpeg has read it. The machine's thread only hands
// pictures over. ffmpeg opens its inputs one after the other, reading from
// each before it reads the next; its probing is cut to the minimum, so that
// opening the sound input never waits for more sound than the machine has
// made while the video pipe is full.
//
// ffmpeg writes a temporary file beside the one asked for, which is renamed
// into place only once ffmpeg has finished it well: a recording that fails
// leaves an existing file as it was. ffmpeg reads the chapters when it
// starts, so a recording that ends before its planned end (an interrupt) is
// copied once more, streams untouched, with only the chapters it holds: a
// player would otherwise take the last chapter's end for the file's. ffmpeg runs in a process group of its
// own (a terminal's Ctrl-C reaches only us, and we finish the file), and a
// thread waits for its end: if it stops before we are done, the recording
// fails at once with ffmpeg's last message instead of waiting on a pipe; so
// it does, within moments, when ffmpeg takes nothing and stands idle, as it
// does once told to stop (SIGTERM) while its sound input waits.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/outputs/picture_scaler.h"
#include "host/record/process.h"
#include "host/outputs/sound_track.h"
#include "host/seek/show_times.h"
#include "pc/host_hooks.h"

namespace sg::host {

constexpr int RECORD_WIDTH = 1280;
constexpr int RECORD_HEIGHT = 960;
constexpr int RECORD_FPS = 70;
constexpr uint32_t TRACK_FRAMES_PER_VIDEO_FRAME = TRACK_RATE_HZ / RECORD_FPS;  // 630
static_assert(TRACK_FRAMES_PER_VIDEO_FRAME * RECORD_FPS == TRACK_RATE_HZ);
static_assert(RECORD_WIDTH % 2 == 0 && RECORD_HEIGHT % 2 == 0);  // 4:2:0 chroma

enum class RecordFormat {
    mp4,   // H.264 (libx264, yuv420p, BT.601) with AAC sound
    mkv,   // lossless: FFV1 (RGB) with FLAC sound
    webm,  // VP9 (libvpx, yuv420p, BT.601) with Opus sound
    gif,   // 320x240 at 35 frames per second, no sound, for sharing a part
};

// What the frames on the pipe are (planar BT.601 YUV 4:2:0, else bgr0),
// whether the file has sound and whether it can carry chapters.
constexpr bool record_takes_yuv(RecordFormat f) { return f == RecordFormat::mp4 || f == RecordFormat::webm; }
constexpr bool record_has_sound(RecordFormat f) { return f != RecordFormat::gif; }
constexpr bool record_has_chapters(RecordFormat f) { return f != RecordFormat::gif; }

// By the name's extension, in any case: ".mp4", ".mkv", ".webm" or ".gif";
// nothing for any other name.
std::optional<RecordFormat> record_format_for(const std::string& path);

// The bytes of one raw frame on the video pipe.
size_t record_frame_bytes(RecordFormat format);

// The ffmpeg command: video from descriptor 3, sound from descriptor 4, with
// `with_chapters` the chapters as ffmpeg's metadata text from descriptor 5,
// the file written as `output_path` exactly (through ffmpeg's "file:"
// protocol, so that no part of the name is read as an option or a protocol).
std::vector<std::string> ffmpeg_arguments(RecordFormat format, const std::string& output_path,
                                          bool with_chapters = false);

// A named span of a recording, in milliseconds from its first frame.
struct Chapter {
    uint64_t start_ms = 0, end_ms = 0;
    std::string title;
    bool operator==(const Chapter&) const = default;
};

// The chapters of a recording of virtual times [start, end) from the steps
// that run in it: each step cut to the recording, named as the timeline
// names it.
std::vector<Chapter> recording_chapters(const ShowTimes& times, uint64_t start_pit_clocks,
                                        uint64_t end_pit_clocks);

// The chapters a recording that ends at `end_ms` holds: those that begin
// before it, the last cut there.
std::vector<Chapter> chapters_through(const std::vector<Chapter>& chapters, uint64_t end_ms);

// The ffmpeg command that copies the finished `input_path` into
// `output_path` with its streams as they are and the chapters from
// descriptor 5 in place of its own.
std::vector<std::string> ffmpeg_rechapter_arguments(RecordFormat format, const std::string& input_path,
                                                    const std::string& output_path);

// ffmpeg's metadata text for the chapters (";FFMETADATA1", one [CHAPTER]
// each, the characters its syntax reserves escaped).
std::string ffmetadata_text(const std::vector<Chapter>& chapters);

// Frame n's virtual time, and the number of frames before virtual time t.
uint64_t video_frame_time(uint64_t n);
uint64_t video_frames_before(uint64_t t_pit_clocks);

// Pictures into raw frames of one format, scaled with one filter; keeps its
// layout and buffers from one frame to the next (one for each thread).
// H.264 frames go straight to YUV, without a frame of RGB between.
class RecordFrameMaker {
public:
    RecordFrameMaker(RecordFormat format, ScaleFilter filter);
    // A null picture is black.
    void make(const pc::Picture* picture, std::vector<uint8_t>& frame);

private:
    RecordFormat format_;
    PictureScaler scaler_;
};

class Recorder : public pc::Monitor, public pc::Speaker, public pc::Pacer {
public:
    explicit Recorder(ScaleFilter filter);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Checks the name, makes the temporary file beside it and starts
    // `program` (normally "ffmpeg", found on PATH). Returns an empty string
    // on success, else a one-line reason. With `replace_existing` false, a
    // file that appears under the name meanwhile is not replaced at the end.
    std::string start(const std::string& path, const std::string& program = "ffmpeg",
                      bool replace_existing = true);

    // Before start(): the chapters the file carries.
    void set_chapters(std::vector<Chapter> chapters) { chapters_ = std::move(chapters); }

    // Nothing at or after virtual time t goes into the file.
    void set_end_limit(uint64_t t_pit_clocks);
    // Before any picture or sound: the file begins with the frame of virtual
    // time t (the first at or after it), so that it holds the frames and
    // sound of the whole run's recording from there on.
    void set_start(uint64_t t_pit_clocks);

    void show(const pc::Picture& picture) override;
    void play(const int16_t* frames, size_t frame_count, uint32_t rate_hz,
              uint64_t first_frame_time) override;
    // Hands over every frame due by t; false once ffmpeg has stopped taking
    // data or has ended.
    bool pace(uint64_t now_pit_clocks) override;

    // Writes the frames before `end` and the sound to match, closes the
    // pipes, waits for ffmpeg and renames the file into place. Returns an
    // empty string when the file is complete, else a one-line reason (the
    // temporary file is then removed).
    std::string finish(uint64_t end_pit_clocks);

    uint64_t frames_written() const { return next_frame_ - first_frame_; }
    bool failed() const { return failed_.load(); }
    // The file ffmpeg writes until the end; the name itself when it is not
    // a regular file (a device such as /dev/null is written directly).
    const std::string& working_path() const { return working_path_; }

private:
    // A run of equal frames: its picture (null: black), how many frames, and
    // the raw frame a worker makes from it.
    struct Job {
        std::shared_ptr<const pc::Picture> picture;
        uint64_t count = 0;
        bool claimed = false, ready = false;
        std::vector<uint8_t> frame;
    };

    void emit_frames_through(uint64_t t);
    void push_run(std::shared_ptr<const pc::Picture> picture, uint64_t count);
    void push_sound(const int16_t* frames, size_t frame_count);
    void worker_main();
    void video_thread_main();
    void sound_thread_main();
    void log_thread_main();
    void watch_thread_main();
    // `by_reference`: the pipe takes the memory's pages themselves rather
    // than a copy (vmsplice), so they must stay as they are until read.
    bool write_all(int fd, const void* data, size_t bytes, bool by_reference = false);
    void fail(std::string reason);
    void wake_all();  // under mutex_
    void stop_threads();
    void discard_working_file();
    // The chapters cut to `end_ms` into the working file; a reason on failure.
    std::string rechapter(uint64_t end_ms);

    ScaleFilter filter_;
    RecordFormat format_ = RecordFormat::mp4;
    SoundTrack track_;
    std::string path_;          // the file asked for, absolute
    std::string working_path_;  // what ffmpeg writes
    std::string program_ = "ffmpeg";
    bool replace_existing_ = true;
    std::vector<Chapter> chapters_;
    pid_t pid_ = -1;
    int video_fd_ = -1, sound_fd_ = -1, log_fd_ = -1;

    std::shared_ptr<const pc::Picture> current_;
    uint64_t first_frame_ = 0;  // the frame of the start, the file's first
    uint64_t next_frame_ = 0;
    uint64_t end_limit_ = UINT64_MAX;

    std::mutex mutex_;
    // One for each kind of waiter, so that no change wakes threads it
    // does not concern (sound comes in small blocks, many a frame).
    std::condition_variable room_;         // the machine's thread: a run may be queued
    std::condition_variable work_;         // the workers: a run to make
    std::condition_variable frame_ready_;  // the video thread: the first run is made
    std::condition_variable sound_ready_;  // the sound thread: sound to write
    std::condition_variable child_end_;    // a failed recording: ffmpeg has ended
    std::deque<std::unique_ptr<Job>> jobs_;  // in frame order
    std::vector<std::vector<uint8_t>> spare_frames_;
    // Frames handed to the video pipe by reference, until ffmpeg has read up
    // to `end_bytes` of all that was sent (the video thread's, then freed
    // once ffmpeg has ended); whether the system lets them be.
    struct InPipe {
        std::vector<uint8_t> frame;
        uint64_t end_bytes;
    };
    std::deque<InPipe> in_pipe_;
    bool splice_frames_ = true;
    std::deque<std::vector<int16_t>> sound_;
    bool closing_ = false;
    bool child_ended_ = false;
    int child_status_ = 0;
    std::string failure_;  // the first reason the recording broke
    std::atomic<bool> failed_{false};

    std::mutex log_mutex_;
    std::string log_;  // the tail of ffmpeg's own messages

    std::vector<std::thread> workers_;
    std::thread video_thread_, sound_thread_, log_thread_, watch_thread_;
};

}  // namespace sg::host
