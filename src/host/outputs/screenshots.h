// --screenshot: saves the picture the monitor shows at given virtual times,
// in real-time and offline runs alike, as PNG files at RECORD_WIDTH x
// RECORD_HEIGHT (the recorder's 4:3 size, with the same layout and filter).
//
// A screenshot at S shows the picture of the last retrace at or before S.
// Only retraces shortly before a pending screenshot are asked for, so that
// the VGA scans out next to nothing else; how shortly is longer than any
// frame the VGA can be programmed for and than twice the longest gap seen
// between retraces. Once the program has ended every retrace is asked for,
// since the run's end, whose picture later screenshots take, may come after
// any of them. A screenshot whose picture was not scanned out after all (a
// frame longer than foreseen) is reported as not taken, never saved from
// another picture. The files are scaled and written on a thread of their
// own, so that the machine runs on meanwhile.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/output_file.h"
#include "host/options.h"
#include "host/outputs/picture_scaler.h"
#include "pc/host_hooks.h"

namespace sg::host {

class Screenshots : public pc::Monitor, public pc::Pacer {
public:
    Screenshots(std::vector<Screenshot> wanted, ScaleFilter filter);
    ~Screenshots() override;
    Screenshots(const Screenshots&) = delete;
    Screenshots& operator=(const Screenshots&) = delete;

    bool wants(uint64_t time_pit_clocks) override;
    void show(const pc::Picture& picture) override;
    bool pace(uint64_t now_pit_clocks) override;

    // The run begins at virtual time t (its run-up unseen): a shot wanted
    // before then cannot be taken and is reported so.
    void begin_at(uint64_t t_pit_clocks);

    // The program has ended at this virtual time; the machine runs on.
    void program_ended(uint64_t time_pit_clocks);

    // At the end of the run (virtual time `end`): takes what is due by then
    // and waits until every file is written. When the program ended by
    // itself, the screen keeps its last picture, so later times get that
    // picture; when the machine was switched off, they are reported as not
    // taken.
    void finish(uint64_t end_pit_clocks, bool program_ended);

    // Puts the pictures written in place: when the run has succeeded. Those
    // not committed are removed, leaving what their paths held.
    bool commit();

    // After finish: one line for each screenshot that could not be written
    // or taken, in the order of their times.
    std::vector<std::string> errors() const;

private:
    struct Job {
        Screenshot shot;
        pc::Picture picture;
    };

    void take_through(uint64_t t);
    void save(const Screenshot& shot);
    void fail(const Screenshot& shot, const std::string& reason);
    void writer_main();
    void stop_writer();

    std::vector<Screenshot> pending_;  // sorted by time
    ScaleFilter filter_;
    std::optional<pc::Picture> current_;        // the newest picture shown
    std::optional<uint64_t> last_retrace_;      // the newest retrace asked about
    uint64_t longest_retrace_gap_pit_clocks_ = 0;
    bool every_retrace_ = false;                // from the program's end on

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;  // taken, not yet written
    bool closing_ = false;
    std::thread writer_;    // started with the first screenshot taken
    std::vector<std::pair<uint64_t, std::string>> errors_;  // by the shot's time
    // Written, until commit(), by the shot's time.
    std::vector<std::pair<uint64_t, std::unique_ptr<cli::OutputFile>>> written_;
};

}  // namespace sg::host
