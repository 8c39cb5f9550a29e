#pragma once
// The machine's own limit for work that reads and writes a block of bytes once: a memcpy of the
// block split over every core, each thread copying its own contiguous slice. Both buffers are
// touched before the first timed copy, so that no figure pays for fresh pages.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

class ParallelCopy {
public:
    explicit ParallelCopy(std::size_t bytes) : source(bytes, 1), target(bytes, 0) { copy(); }

    void copy()
    {
        const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t slice = (source.size() + threads - 1) / threads;
        std::vector<std::thread> workers;
        for (std::size_t t = 0; t < threads; ++t) {
            const std::size_t first = std::min(source.size(), t * slice);
            const std::size_t last = std::min(source.size(), first + slice);
            workers.emplace_back([this, first, last] { std::memcpy(&target[first], &source[first], last - first); });
        }
        for (std::thread& worker : workers)
            worker.join();
    }

    const char* data() const { return target.data(); }

private:
    std::vector<char> source, target;
};
