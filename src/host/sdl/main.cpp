// sandglass: plays the show in a window with sound, or offline into files.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "cli/option_parser.h"
#include "driver/driver.h"
#include "host/options.h"
#include "host/sdl/window_run.h"
#include "host/session.h"
#include "host/outputs/timeline_writer.h"
#include "pc/machine.h"
#include "program/exit_status.h"

namespace {

// The no-display fallback's file: sandglass.mp4, or sandglass-1.mp4 and so
// on, the first name that nothing has yet (a dangling link counts as taken).
std::string unused_recording_name() {
    for (int n = 0;; ++n) {
        const std::string name = n == 0 ? "sandglass.mp4" : "sandglass-" + std::to_string(n) + ".mp4";
        struct stat st {};
        if (lstat(name.c_str(), &st) != 0) return name;
    }
}

int run(sg::host::Options& options, const sg::pc::MachineSettings& settings,
        const sg::host::Program& program, const sg::host::Program& quiet_program) {
    using namespace sg::host;
    if (!options.offline()) {
        const std::string error = start_video();
        if (error.empty()) {
            const int status = run_realtime(options, settings, program);
            stop_video();
            return status;
        }
        options.record_path = unused_recording_name();
        options.record_keeps_existing = true;
        report("no display (" + error + "); recording to " + *options.record_path + " instead");
    }
    return run_offline(options, settings, program, quiet_program);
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
    options.machine.program_path = argv[0];
    const sg::pc::MachineSettings settings = machine_settings(options);
    std::unique_ptr<TimelineWriter> timeline;
    if (options.timeline_path) {
        timeline = std::make_unique<TimelineWriter>(*options.timeline_path);
        if (!timeline->error().empty()) {
            report("cannot write " + *options.timeline_path + ": " + timeline->error());
            return sg::EXIT_HOST_ERROR;
        }
    }
    const Program program = [&timeline](sg::pc::Machine& m) { sg::run_demo(m, timeline.get()); };
    const Program quiet_program = [](sg::pc::Machine& m) { sg::run_demo(m, nullptr); };

    int status = sg::EXIT_HOST_ERROR;
    try {
        status = run(options, settings, program, quiet_program);
    } catch (const std::exception& e) {
        report(std::string("internal error: ") + e.what());
    }
    if (timeline) {
        if (const std::string error = timeline->close(); !error.empty()) {
            report("cannot write " + *options.timeline_path + ": " + error);
            status = sg::EXIT_HOST_ERROR;
        }
    }
    return status;
}
