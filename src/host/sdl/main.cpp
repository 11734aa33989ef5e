// sandglass: plays the show in a window with sound, or offline into files.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/option_parser.h"
#include "driver/driver.h"
#include "host/options.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/window_run.h"
#include "host/session.h"
#include "host/outputs/timeline_writer.h"
#include "pc/machine.h"
#include "program/exit_status.h"

namespace {

// The no-display fallback's file: sandglass.mp4, or sandglass-1.mp4 and so
// on, the first name that nothing has yet (a dangling link counts as taken),
// reserved at once by creating it empty, so that two shows started together
// in one folder never choose the same name. Empty when none can be made.
std::string reserve_recording_name(std::string& error) {
    for (int n = 0;; ++n) {
        const std::string name = n == 0 ? "sandglass.mp4" : "sandglass-" + std::to_string(n) + ".mp4";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) {
            error = "cannot write " + name + ": " + std::strerror(errno);
            return {};
        }
    }
}

int run(sg::host::Options& options, const sg::pc::MachineSettings& settings,
        const sg::host::Program& program, const sg::host::Program& quiet_program,
        std::optional<sg::host::ShowTimes> times) {
    using namespace sg::host;
    // A recording's chapters and its progress bar's end come from the
    // show's step times, found first by a quiet run (unless they were
    // found whole already).
    const ShowTimesFinder find_times = [&](const std::function<bool()>& stop) {
        if (times && times->end_pit_clocks) return *times;
        return find_show_times(settings, [&stop](const ShowTimes&) { return stop(); },
                               options.until_pit_clocks.value_or(UINT64_MAX));
    };
    if (options.offline()) return run_offline(options, settings, program, find_times);
    const std::string error = start_video();
    if (error.empty()) {
        const int status = run_realtime(options, settings, program, quiet_program);
        stop_video();
        return status;
    }
    // Outputs of its own on the command line: those are what the run is for.
    if (options.wav_path || options.timeline_path || !options.screenshots.empty()) {
        report("no display (" + error + "); writing the outputs named without a window, as --headless");
        options.headless = true;
        return run_offline(options, settings, program, find_times);
    }
    std::string reserve_error;
    const std::string name = reserve_recording_name(reserve_error);
    if (name.empty()) {
        report("no display (" + error + ") and " + reserve_error);
        return sg::EXIT_HOST_ERROR;
    }
    options.record_path = name;
    report("no display (" + error + "); recording to " + name + " instead");
    const int status = run_offline(options, settings, program, find_times);
    // A recording that failed leaves the reserved name as it found it: unused.
    std::error_code ec;
    if (status == sg::EXIT_HOST_ERROR && std::filesystem::file_size(name, ec) == 0 && !ec)
        std::filesystem::remove(name, ec);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace sg::host;
    // A closed pipe (ffmpeg gone, stdout closed) shows up as a failed write.
    signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> args(argv + 1, argv + argc);
    ParseResult parsed = parse_command_line(args);
    if (!parsed.ok()) {
        report(parsed.error);
        return sg::EXIT_USAGE;
    }
    Options& options = parsed.options;
    if (options.help) {
        std::fputs(usage_text().c_str(), stdout);
        return sg::EXIT_NORMAL;
    }
    if (options.version) {
        std::printf("sandglass %s\n", sg::cli::version());
        return sg::EXIT_NORMAL;
    }
    if (options.list_audio_devices) {
        const std::string error = start_audio();
        if (!error.empty()) {
            report("no sound: " + error);
            return sg::EXIT_HOST_ERROR;
        }
        for (const std::string& name : audio_device_names()) std::printf("%s\n", name.c_str());
        stop_video();
        return sg::EXIT_NORMAL;
    }
    options.machine.program_path = argv[0];
    const sg::pc::MachineSettings settings = machine_settings(options);
    if (options.list_parts) {
        std::fputs(part_list_text(find_show_times(settings)).c_str(), stdout);
        return sg::EXIT_NORMAL;
    }
    // Steps named take an unpaced run to time: as far as they need, or the
    // whole show for a recording, which needs every step for its chapters.
    std::optional<ShowTimes> times;
    if (places_need_show_times(options))
        times = find_show_times(settings, options.record_path ? std::function<bool(const ShowTimes&)>()
                                                              : enough_for(options.start_at, options.until_at));
    if (options.start_at || options.until_at) {
        if (const std::string error = resolve_places(options, times ? *times : ShowTimes{}); !error.empty()) {
            report(error);
            return sg::EXIT_USAGE;
        }
    }
    std::unique_ptr<TimelineWriter> timeline;
    if (options.timeline_path) {
        timeline = std::make_unique<TimelineWriter>(*options.timeline_path);
        if (!timeline->error().empty()) {
            report(timeline->error());
            return sg::EXIT_HOST_ERROR;
        }
    }
    const Program program = [&timeline](sg::pc::Machine& m) { sg::run_demo(m, timeline.get()); };
    const Program quiet_program = [](sg::pc::Machine& m) { sg::run_demo(m, nullptr); };

    // From here an interrupt finishes the run: also one that comes while the
    // display is looked for, before the run's own outputs are open.
    const InterruptPacer interrupts;
    int status = sg::EXIT_HOST_ERROR;
    try {
        status = run(options, settings, program, quiet_program, std::move(times));
    } catch (const std::exception& e) {
        report(std::string("internal error: ") + e.what());
    }
    // The timeline is put in place only with the run's other outputs: a run
    // that failed leaves what its path held.
    if (timeline) {
        std::string error = timeline->close();
        if (error.empty() && status != sg::EXIT_HOST_ERROR) error = timeline->commit();
        if (!error.empty()) {
            report(error);
            status = sg::EXIT_HOST_ERROR;
        }
    }
    return status;
}
