// sandglass: plays the show in a window with sound, or offline into files.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/realtime.h"
#include "host/session.h"
#include "pc/machine.h"

namespace {

// Until the driver's entry is linked in: prints one line through DOS and
// ends, so that every path of the host can be run.
void interim_program(sg::pc::Machine& m) {
    const std::string text = "Sandglass: the show is being built.\r\n$";
    const uint32_t at = sg::pc::Machine::paragraph_linear(0x0040);
    for (size_t i = 0; i < text.size(); ++i) m.write8(at + uint32_t(i), uint8_t(text[i]));
    sg::pc::Regs r;
    r.ds = uint16_t(sg::pc::LOAD_SEGMENT + 0x0040);
    r.set_dx(0);
    r.set_ah(0x09);
    m.int86(0x21, r);
    r.set_ax(0x4C00);
    m.int86(0x21, r);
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
    const Program program = interim_program;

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
