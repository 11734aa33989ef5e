/*
 * Starts a child from an argument vector with chosen descriptors, reaps it, and reads from /proc
 * whether its threads do nothing but wait. make_pipe lifts both ends to FIRST_PRIVATE_FD or above,
 * and spawn_process depends on that when it duplicates them onto the child's low numbers.
 * process_activity builds its answer from the process's stat and each thread's stat and syscall
 * texts, and gives nothing when those cannot be read.
 */
#include "host/record/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace sg::host {

namespace {
constexpr int FIRST_PRIVATE_FD = 10;

// Moves a descriptor to FIRST_PRIVATE_FD or above, close-on-exec.
int lift(int fd) {
    if (fd < 0) return fd;
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, FIRST_PRIVATE_FD);
    // The original is closed even when the copy failed, so the caller has just the returned
    // descriptor to look after.
    close(fd);
    return high;
}
}  // namespace

namespace {
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fields of /proc/.../stat after the program's name (which may hold
// spaces and parentheses): the state first.
std::vector<std::string> stat_fields(const std::string& stat) {
    // The last parenthesis is the one that closes the name: "1 (a) b) S 0" yields S and 0.
    const size_t close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    std::istringstream in(stat.substr(close + 1));
    for (std::string f; in >> f;) fields.push_back(f);
    return fields;
}

// A sleeping thread's system call and its first argument, from
// /proc/.../syscall ("running" for one that is not in a system call).
bool waits_only(const std::string& syscall_text, int read_fd) {
    std::istringstream in(syscall_text);
    long number = -1;
    std::string first_arg;
    // The word "running" does not parse as a number, so such a thread counts as not waiting.
    if (!(in >> number >> first_arg)) return false;
    if (number == SYS_futex) return true;
    // The argument is in hex: 0x1f matches descriptor 31.
    return number == SYS_read && read_fd >= 0 && std::strtol(first_arg.c_str(), nullptr, 16) == read_fd;
}
}  // namespace

std::optional<ProcessActivity> process_activity(pid_t pid, int read_fd) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::vector<std::string> fields = stat_fields(read_text(proc + "/stat"));
    // In stat, utime is field 14 and the state field 3, hence index 14 - 3 = 11.
    constexpr size_t UTIME = 11, STIME = 12;  // counted from the state
    if (fields.size() <= STIME) return std::nullopt;
    ProcessActivity activity;
    activity.cpu_ticks = std::strtoull(fields[UTIME].c_str(), nullptr, 10) +
                          std::strtoull(fields[STIME].c_str(), nullptr, 10);
    activity.only_waits = true;
    std::error_code ec;
    bool any_thread = false;
    for (const auto& task : std::filesystem::directory_iterator(proc + "/task", ec)) {
        const std::string dir = task.path().string();
        const std::string calls = read_text(dir + "/syscall");
        // Empty text, as from a thread that has just gone, makes the whole answer unknown instead
        // of a guess at only_waits.
        if (calls.empty()) return std::nullopt;
        any_thread = true;
        const std::vector<std::string> thread = stat_fields(read_text(dir + "/stat"));
        if (thread.empty() || thread[0] != "S" || !waits_only(calls, read_fd)) activity.only_waits = false;
    }
    // With no thread seen, only_waits would still hold its initial true.
    if (ec || !any_thread) return std::nullopt;
    return activity;
}

bool make_pipe(int fds[2]) {
    int raw[2];
    fds[0] = fds[1] = -1;
    if (pipe2(raw, O_CLOEXEC) != 0) return false;
    fds[0] = lift(raw[0]);
    fds[1] = lift(raw[1]);
    // Either lift may fail alone; the end that succeeded is closed so that failure leaves no
    // descriptor behind.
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
    // These pointers borrow argv's strings, which outlive the spawn call.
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
        // Group 0 stands for the child's own pid.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawnp returns its error number, so the text comes from rc and not from errno.
        result.error = std::strerror(rc);
        return result;
    }
    result.pid = pid;
    return result;
}

int wait_process(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal handler can interrupt the wait, which is then repeated; any other failure gives
        // 128.
        if (errno != EINTR) return 128;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 128;
}

}  // namespace sg::host
