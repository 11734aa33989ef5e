// sandglass: plays the show in a window with sound, or offline into files.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "host/options.h"
#include "host/realtime.h"
#include "host/session.h"
#include "host/timeline_writer.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
    using namespace sg::host;
    // A closed pipe (ffmpeg gone, stdout closed) shows up as a failed write.
    signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> args(argv + 1, argv + argc);
    ParseResult parsed = parse_command_line(args);
    if (!parsed.ok()) {
        report(parsed.error);
        return EXIT_USAGE;
    }
    Options& options = parsed.options;
    if (options.help) {
        std::fputs(usage_text().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("sandglass %s\n", SANDGLASS_VERSION);
        return 0;
    }
    options.machine.program_path = argv[0];
    const sg::pc::MachineSettings settings = machine_settings(options);
    std::unique_ptr<TimelineWriter> timeline;
    if (options.timeline_path) {
        timeline = std::make_unique<TimelineWriter>(*options.timeline_path);
        if (!timeline->ok()) {
            report("cannot write " + *options.timeline_path);
            return EXIT_HOST_ERROR;
        }
    }
    const Program program = [&timeline](sg::pc::Machine& m) { sg::run_demo(m, timeline.get()); };

    try {
        if (!options.offline()) {
            const std::string error = start_video();
            if (error.empty()) {
                const int status = run_realtime(options, settings, program);
                stop_video();
                return status;
            }
            report("no display (" + error + "); recording to sandglass.mp4 instead");
            options.record_path = "sandglass.mp4";
        }
        return run_offline(options, settings, program);
    } catch (const std::exception& e) {
        report(std::string("internal error: ") + e.what());
        return EXIT_HOST_ERROR;
    }
}
