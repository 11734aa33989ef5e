// The web page's unpaced run in headless Chromium against the native headless
// run, where it can run: tests/web/bench_web_page.py measures it (pairs
// interleaved, medians and spread) and this reports its figures. It needs a
// built page (the web_page test's, beside this build, or scripts/web.sh's,
// beside the sources) and Chromium; without them it is skipped, saying why.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int ROUNDS = 3;
constexpr int SCRIPT_SKIPPED = 77;  // the script's status without Chromium

std::optional<fs::path> built_page() {
    for (const fs::path& p : {fs::path(SANDGLASS_BINARY_DIR) / "web-page" / "page",
                              fs::path(SANDGLASS_SOURCE_DIR) / "build-web" / "page"})
        if (fs::exists(p / "sandglass.wasm") && fs::exists(p / "sandglass.data")) return p;
    return std::nullopt;
}

struct ScriptRun {
    int status = -1;  // the exit status, or -1 when it did not exit
    std::string out;
};

// Runs the script without a shell (its arguments are paths of this build),
// its standard output read back.
ScriptRun run_script(const fs::path& page) {
    const std::string script = (fs::path(SANDGLASS_SOURCE_DIR) / "tests" / "web" / "bench_web_page.py").string();
    const std::string page_arg = page.string();
    const std::string rounds = std::to_string(ROUNDS);
    std::vector<std::string> args = {"python3", script, "--page", page_arg, "--native-build", SANDGLASS_BINARY_DIR,
                                     "--rounds", rounds};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    ScriptRun run;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned == 0) {
        char block[4096];
        for (ssize_t n; (n = read(pipe_fds[0], block, sizeof block)) > 0;) run.out.append(block, size_t(n));
    }
    close(pipe_fds[0]);
    if (spawned != 0) return run;
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    return run;
}

// "MEDIAN (LOW .. HIGH)" after the last ": " of the script's summary line
// that begins with `line_start`.
bool read_spread(const std::string& out, const std::string& line_start, double spread[3]) {
    const size_t at = out.rfind("\n" + line_start);
    if (at == std::string::npos) return false;
    const std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    const size_t colon = line.rfind(": ");
    return colon != std::string::npos &&
           std::sscanf(line.c_str() + colon + 2, "%lf (%lf .. %lf)", &spread[0], &spread[1], &spread[2]) == 3;
}

void BM_WebPageAgainstNative(benchmark::State& state) {
    const std::optional<fs::path> page = built_page();
    if (!page) {
        state.SkipWithError("skipped: no built page (ctest -R web_page or scripts/web.sh --build-only makes one)");
        return;
    }
    ScriptRun run;
    for (auto _ : state) run = run_script(*page);
    if (run.status == SCRIPT_SKIPPED) {
        state.SkipWithError("skipped: needs chromium");
        return;
    }
    double page_rt[3], native_rt[3], ratio[3];
    if (run.status != 0 || !read_spread(run.out, "page ?", page_rt) ||
        !read_spread(run.out, "native headless:", native_rt) || !read_spread(run.out, "page time / native time:", ratio)) {
        state.SkipWithError(("the page's bench failed: " + run.out).c_str());
        return;
    }
    state.counters["page_xRT"] = page_rt[0];
    state.counters["page_xRT_min"] = page_rt[1];
    state.counters["page_xRT_max"] = page_rt[2];
    state.counters["native_xRT"] = native_rt[0];
    state.counters["page_per_native"] = ratio[0];
}
BENCHMARK(BM_WebPageAgainstNative)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
