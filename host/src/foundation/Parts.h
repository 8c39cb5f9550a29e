#pragma once
// Work split over the host's own threads, for its tight loops over large data.

#include <host/Threads.h>

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace host {

// Runs call(context, part) for every part of [0, parts) on the host's part workers, this thread
// among them, and returns when all have run: true, or false (nothing run) when the workers are
// already taken (by another thread, or by the call this one runs in).
bool runOnPartWorkers(std::size_t parts, void (*call)(void* context, std::size_t part), void* context);

// body(first, last) over contiguous parts of [0, count), on as many threads as the host runs
// (this one among them; in order on this one alone when that is 1 or count is below `small`); a
// part holds at least a quarter of `small`. The parts must touch disjoint data. The threads are
// the host's part workers, kept from one call to the next, or threads of this call's own when
// those are taken.
template <class Body>
void inParts(std::size_t count, std::size_t small, const Body& body)
{
    const std::size_t parts = count < small ? 1 : std::min<std::size_t>(threadCount(), count / (small / 4));
    if (parts <= 1) {
        body(std::size_t(0), count);
        return;
    }
    const std::size_t each = (count + parts - 1) / parts;
    struct Split {
        const Body& body;
        std::size_t each, count;
    } split{body, each, count};
    const auto runPart = [](void* context, std::size_t part) {
        const Split& s = *static_cast<const Split*>(context);
        const std::size_t first = part * s.each;
        if (first < s.count)
            s.body(first, std::min(first + s.each, s.count));
    };
    if (runOnPartWorkers(parts, runPart, &split))
        return;
    std::vector<std::thread> threads;
    for (std::size_t first = each; first < count; first += each)
        threads.emplace_back([&body, first, each, count] { body(first, std::min(first + each, count)); });
    body(std::size_t(0), std::min(each, count));
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace host
