#include "runtime/core/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

int ProcessorCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

void RunInParallel(int parts, int workers, const std::function<void(int part, int worker)>& work) {
    if (parts <= 0)
        return;
    std::atomic<int> next{0};
    const auto drain = [&](int worker) {
        for (int part = next++; part < parts; part = next++)
            work(part, worker);
    };
    const int threads = std::clamp(workers, 1, parts);
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(threads - 1));
    for (int i = 1; i < threads; ++i)
        helpers.emplace_back(drain, i);
    drain(0);
    for (std::thread& t : helpers)
        t.join();
}
