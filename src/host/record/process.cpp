#include "host/record/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace sg::host {

namespace {
constexpr int FIRST_PRIVATE_FD = 10;

// Moves a descriptor to FIRST_PRIVATE_FD or above, close-on-exec.
int lift(int fd) {
    if (fd < 0) return fd;
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, FIRST_PRIVATE_FD);
    close(fd);
    return high;
}
}  // namespace

bool make_pipe(int fds[2]) {
    int raw[2];
    fds[0] = fds[1] = -1;
    if (pipe2(raw, O_CLOEXEC) != 0) return false;
    fds[0] = lift(raw[0]);
    fds[1] = lift(raw[1]);
    if (fds[0] < 0 || fds[1] < 0) {
        if (fds[0] >= 0) close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
        fds[0] = fds[1] = -1;
        return false;
    }
    return true;
}

SpawnedProcess spawn_process(const std::vector<std::string>& argv,
                             const std::vector<std::pair<int, int>>& fd_map,
                             bool own_process_group) {
    SpawnedProcess result;
    if (argv.empty()) {
        result.error = "no program given";
        return result;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    auto mapped = [&](int child_fd) {
        for (const auto& [from, to] : fd_map)
            if (to == child_fd) return true;
        return false;
    };
    if (!mapped(0)) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!mapped(1)) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The sources are all at FIRST_PRIVATE_FD or above and the targets below
    // it, so no dup2 overwrites a source still to be duplicated; dup2 clears
    // close-on-exec on the copy.
    for (const auto& [from, to] : fd_map) posix_spawn_file_actions_adddup2(&actions, from, to);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (own_process_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.error = std::strerror(rc);
        return result;
    }
    result.pid = pid;
    return result;
}

int wait_process(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 128;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 128;
}

}  // namespace sg::host
