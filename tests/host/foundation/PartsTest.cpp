#include "foundation/Parts.h"

#include <host/Threads.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace {

// Counts, for every index of [0, count), the parts of one inParts call that covered it.
std::vector<int> coverage(std::size_t count, std::size_t small)
{
    std::vector<std::atomic<int>> hits(count);
    host::inParts(count, small, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            ++hits[i];
    });
    std::vector<int> counted;
    for (const std::atomic<int>& hit : hits)
        counted.push_back(hit.load());
    return counted;
}

} // namespace

// The host's workers stay from one call to the next; whatever the thread count, each call covers
// its range exactly once: calls one after another, calls from two threads at once (one of them
// runs on threads of its own) and a call inside a part of another.
TEST(Parts, EveryCallCoversItsRangeOnceOnAnyNumberOfThreads)
{
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        host::setThreadCount(threads);
        for (std::size_t count : {std::size_t(0), std::size_t(5), std::size_t(1000), std::size_t(100003)})
            for (int round = 0; round < 3; ++round)
                EXPECT_EQ(coverage(count, 64), std::vector<int>(count, 1)) << count;

        std::vector<int> first, second;
        std::thread other([&] {
            for (int round = 0; round < 20; ++round)
                second = coverage(50000, 64);
        });
        for (int round = 0; round < 20; ++round)
            first = coverage(40000, 64);
        other.join();
        EXPECT_EQ(first, std::vector<int>(40000, 1));
        EXPECT_EQ(second, std::vector<int>(50000, 1));

        std::vector<std::vector<int>> inner(8);
        std::atomic<int> outerParts{0};
        host::inParts(8, 4, [&](std::size_t begin, std::size_t end) {
            ++outerParts;
            for (std::size_t k = begin; k < end; ++k)
                inner[k] = coverage(3000, 64);
        });
        for (const std::vector<int>& hits : inner)
            EXPECT_EQ(hits, std::vector<int>(3000, 1));
        EXPECT_GE(outerParts.load(), 1);
    }
    host::setThreadCount(0);
}
