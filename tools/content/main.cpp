// sandglass-content --out DIR [--jobs N]: makes the archive's 69 entries and
// writes each as DIR/NN.lzw (its LZW stream, or the raw bytes of the three
// entries that are not streams). Entries are made on N threads (all cores by
// default); each file depends only on its entry, so the output is the same for
// any N. Progress goes to stderr.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "entries.h"

namespace {

using sg::content::ENTRY_COUNT;

int usage() {
    std::fprintf(stderr, "usage: sandglass-content --out DIR [--jobs N]\n");
    return 2;
}

std::filesystem::path stream_path(const std::filesystem::path& dir, int index) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d.lzw", index);
    return dir / name;
}

// Writes beside the target and renames, so an interrupted run leaves no
// half-written stream behind.
void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path temp = path.string() + ".tmp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!f) throw std::runtime_error("cannot write " + temp.string());
    }
    std::filesystem::rename(temp, path);
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            out = argv[++i];
        } else if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc) {
            const long n = std::strtol(argv[++i], nullptr, 10);
            if (n < 1 || n > 256) return usage();
            jobs = unsigned(n);
        } else {
            return usage();
        }
    }
    if (out.empty()) return usage();
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "sandglass-content: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 3;
    }

    // The largest entries first, so that no thread is left with a big one at the end.
    std::vector<int> order(ENTRY_COUNT);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [](int a, int b) {
        return sg::content::entry_info(sg::Entry(a)).decoded_bytes > sg::content::entry_info(sg::Entry(b)).decoded_bytes;
    });

    // On a terminal the progress line is rewritten in place; in a build log it
    // is one line per entry.
    const char* line_start = isatty(STDERR_FILENO) ? "\r" : "";
    const char* line_end = isatty(STDERR_FILENO) ? "" : "\n";
    std::atomic<int> next{0};
    std::mutex report;
    int done = 0;
    uint64_t decoded_total = 0, stored_total = 0;
    std::vector<std::string> errors;
    auto worker = [&] {
        for (int k = next.fetch_add(1); k < ENTRY_COUNT; k = next.fetch_add(1)) {
            const int index = order[size_t(k)];
            const auto& info = sg::content::entry_info(sg::Entry(index));
            try {
                const std::vector<uint8_t> stored = sg::content::make_stored_entry(sg::Entry(index));
                write_file(stream_path(out, index), stored);
                std::lock_guard lock(report);
                ++done;
                decoded_total += info.decoded_bytes;
                stored_total += stored.size();
                std::fprintf(stderr, "%ssandglass-content: [%2d/%d] %-12.*s %7u -> %7zu bytes %-7s%s", line_start,
                             done, ENTRY_COUNT, int(info.name.size()), info.name.data(), info.decoded_bytes,
                             stored.size(), sg::content::has_generator(sg::Entry(index)) || info.raw ? "" : "(blank)",
                             line_end);
                std::fflush(stderr);
            } catch (const std::exception& e) {
                std::lock_guard lock(report);
                errors.push_back(e.what());
                next.store(ENTRY_COUNT);  // stop handing out work
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < std::min<unsigned>(jobs, ENTRY_COUNT); ++t) pool.emplace_back(worker);
    for (std::thread& t : pool) t.join();
    if (*line_start) std::fprintf(stderr, "\n");
    if (!errors.empty()) {
        for (const std::string& e : errors) std::fprintf(stderr, "sandglass-content: %s\n", e.c_str());
        return 3;
    }
    std::fprintf(stderr, "sandglass-content: %d entries, %llu bytes in %llu stored\n", ENTRY_COUNT,
                 static_cast<unsigned long long>(decoded_total), static_cast<unsigned long long>(stored_total));
    return 0;
}
