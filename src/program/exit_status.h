// Every exit status of Sandglass's programs, in one place. The show's own
// (0, 1, 2) are the return codes it hands to DOS function 4Ch, which the hosts
// pass on as the process's status; the hosts and the tools add theirs from 3
// up, and the shell conventions for a bad command line and for Ctrl-C.
#pragma once

namespace sg {

constexpr int EXIT_NORMAL = 0;           // a normal end, or the machine switched off
constexpr int EXIT_DOS_ERROR = 1;        // "DOS error !": the archive's error exit
constexpr int EXIT_LIMIT_BROKEN = 1;     // sandglass-archive module-info: a module breaks a limit
constexpr int EXIT_REFUSED = 2;          // a machine the show cannot run on
constexpr int EXIT_HOST_ERROR = 3;       // no ffmpeg, an unwritable file, ffmpeg failed, a broken archive file
constexpr int EXIT_PROCESSOR_FAULT = 4;  // the program faulted on the PC (an access past a segment limit)
constexpr int EXIT_USAGE = 64;           // a bad command line (as sysexits' EX_USAGE)
constexpr int EXIT_INTERRUPTED = 130;    // Ctrl-C in an offline run: 128 + SIGINT

}  // namespace sg
