// Row operations of the weights map over a whole mesh (normalise, limit to 4 influences, prune),
// each beside a memcpy of the same cells in the same run. "X/rows" pairs with "X_baseline/rows"
// (see scripts/bench). Every iteration restores the cells first, untimed, so that each pass does
// the same work.

#include "core/InfluenceWeightsMap.h"
#include "core/Normalization.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr unsigned COLUMNS = 8;
constexpr int ROWS = 1000000;

// Rows of COLUMNS positive cells summing to about 1.2: not normalised, several small cells to
// prune, more influences than the limit.
const std::vector<double>& pristineCells(unsigned rows)
{
    static std::vector<double> cells;
    if (cells.size() != std::size_t(rows) * COLUMNS) {
        std::mt19937 random(1);
        std::uniform_real_distribution<double> weight(0.0, 0.3);
        cells.resize(std::size_t(rows) * COLUMNS);
        for (double& cell : cells)
            cell = weight(random);
    }
    return cells;
}

std::size_t cellBytes(unsigned rows)
{
    return sizeof(double) * std::size_t(rows) * COLUMNS;
}

void makeMap(InfluenceWeightsMap& map, unsigned rows)
{
    map.resize(rows, COLUMNS, false);
    for (unsigned logical = 0; logical < COLUMNS; ++logical)
        map.addInfluenceMapping(logical);
}

// Runs op over every row, restoring the cells before each pass outside the timing.
template <typename RowOp>
void runOverRows(benchmark::State& state, RowOp op)
{
    const unsigned rows = static_cast<unsigned>(state.range(0));
    const std::vector<double>& pristine = pristineCells(rows);
    InfluenceWeightsMap map;
    makeMap(map, rows);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(map.getVertWeights(), pristine.data(), cellBytes(rows));
        state.ResumeTiming();
        for (unsigned v = 0; v < rows; ++v)
            op(map, v);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cellBytes(rows)));
}

void memcpyBaseline(benchmark::State& state)
{
    const unsigned rows = static_cast<unsigned>(state.range(0));
    const std::vector<double>& pristine = pristineCells(rows);
    std::vector<double> target(pristine.size(), 0.0);
    for (auto _ : state) {
        std::memcpy(target.data(), pristine.data(), cellBytes(rows));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cellBytes(rows)));
}

void Normalize(benchmark::State& state)
{
    runOverRows(state, [](InfluenceWeightsMap& map, unsigned v) {
        Normalization::normalizeToExactSum(map, static_cast<int>(v), 1.0);
    });
}

void LimitTo4(benchmark::State& state)
{
    runOverRows(state, [](InfluenceWeightsMap& map, unsigned v) { map.limitNumberOfInfluences(static_cast<int>(v), 4); });
}

void Prune(benchmark::State& state)
{
    runOverRows(state, [](InfluenceWeightsMap& map, unsigned v) { map.pruneWeights(static_cast<int>(v), 0.05); });
}

BENCHMARK(Normalize)->Arg(ROWS)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(memcpyBaseline)->Name("Normalize_baseline")->Arg(ROWS)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LimitTo4)->Arg(ROWS)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(memcpyBaseline)->Name("LimitTo4_baseline")->Arg(ROWS)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Prune)->Arg(ROWS)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(memcpyBaseline)->Name("Prune_baseline")->Arg(ROWS)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
