#pragma once
// The baseline that a figure is read against: one memcpy of as many bytes as the figure moves.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Copies count bytes from source into a buffer of its own per iteration; every page of the buffer
// is touched before timing.
inline void memcpyBaseline(benchmark::State& state, const char* source, std::size_t count)
{
    std::vector<char> target(count);
    std::memcpy(target.data(), source, count);
    for (auto _ : state) {
        std::memcpy(target.data(), source, count);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count));
}
