// Runs independent items on all cores. Each item's result depends only on
// its index, so the output is the same for any number of threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace sg::content {

template <class F>
void parallel_for(int count, F&& item) {
    unsigned hw = std::thread::hardware_concurrency();
    int threads = static_cast<int>(std::clamp(hw, 1u, 32u));
    threads = std::min(threads, count);
    if (threads <= 1) {
        for (int i = 0; i < count; ++i) item(i);
        return;
    }
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) item(i);
        });
    }
    for (std::thread& th : pool) th.join();
}

}  // namespace sg::content
