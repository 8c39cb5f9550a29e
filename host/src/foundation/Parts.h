#pragma once
// Work split over the host's own threads, for its tight loops over large data.

#include <host/Threads.h>

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace host {

// body(first, last) over contiguous parts of [0, count), on as many threads as the host runs
// (this one among them; in order on this one alone when that is 1 or count is below `small`); a
// part holds at least a quarter of `small`. The parts must touch disjoint data.
template <class Body>
void inParts(std::size_t count, std::size_t small, const Body& body)
{
    const std::size_t parts = count < small ? 1 : std::min<std::size_t>(threadCount(), count / (small / 4));
    if (parts <= 1) {
        body(std::size_t(0), count);
        return;
    }
    const std::size_t each = (count + parts - 1) / parts;
    std::vector<std::thread> threads;
    for (std::size_t first = each; first < count; first += each)
        threads.emplace_back([&body, first, each, count] { body(first, std::min(first + each, count)); });
    body(std::size_t(0), std::min(each, count));
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace host
