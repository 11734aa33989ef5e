// Starting a helper program (ffmpeg) directly with an argument vector: no
// shell ever sees the arguments, so a file name with spaces, quotes or
// semicolons reaches the program exactly as given.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sg::host {

struct SpawnedProcess {
    pid_t pid = -1;
    std::string error;  // empty when the program started
};

// Starts argv[0] (searched on PATH) with `argv`. Each (parent_fd, child_fd)
// pair in `fd_map` becomes descriptor child_fd of the child; its standard
// input and output are /dev/null unless mapped, its standard error is ours
// unless mapped; no other descriptor of ours is inherited (ours are opened
// close-on-exec). With `own_process_group`, the child leads a process group
// of its own, so that a terminal's Ctrl-C reaches us and not it.
SpawnedProcess spawn_process(const std::vector<std::string>& argv,
                             const std::vector<std::pair<int, int>>& fd_map,
                             bool own_process_group = false);

// Waits for the child and gives its exit status, or 128 + the signal that
// ended it.
int wait_process(pid_t pid);

// What the system shows of a running child: the processor time its threads
// have used so far, and whether every one of them sleeps waiting on a lock
// (a futex) or on a read of its descriptor `read_fd`, so that nothing but
// data on that descriptor can wake it. Nothing where the system does not
// show each thread's system call (another kernel, or one that keeps it
// from us).
struct ProcessActivity {
    uint64_t cpu_ticks = 0;
    bool only_waits = false;
};
std::optional<ProcessActivity> process_activity(pid_t pid, int read_fd);

// A pipe whose both ends are close-on-exec and numbered 10 or above, so that
// no end can collide with a descriptor a child is given (the parent_fd of
// spawn_process must come from here). Returns false on failure, with both
// ends -1.
bool make_pipe(int fds[2]);

}  // namespace sg::host
