// Mixing the layer tree into the skin cluster. "WholeMeshPass/verts" is one whole-mesh pass (mix 10
// layers of 40 influences, limit, prune, normalise, write) beside "WholeMeshPass_baseline/verts", a
// memcpy of the cells that the pass reads and writes, on every core as the pass runs.
// "BrushSample" is one one-vertex pass on a 1M-vertex mesh; its baseline is the same sample on a
// 10k-vertex mesh, so that the ratio shows how a brush sample's cost grows with the mesh (see
// scripts/bench).

#include "MixScene.h"
#include "support/ParallelCopy.h"

#include <benchmark/benchmark.h>


namespace {

const unsigned LAYERS = 10;
const unsigned INFLUENCES = 40;
const unsigned SIDE_200K = 448; // 200704 vertices

void WholeMeshPass(benchmark::State& state)
{
    static MixScene scene(SIDE_200K, INFLUENCES, LAYERS);
    for (auto _ : state)
        scene.layers.back()->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
    state.counters["vertices"] = SIDE_200K * SIDE_200K;
}
BENCHMARK(WholeMeshPass)->Arg(SIDE_200K * SIDE_200K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pass reads every layer's cells and writes the root's and the skin cluster's.
void WholeMeshPass_baseline(benchmark::State& state)
{
    const std::size_t bytes = sizeof(double) * std::size_t(SIDE_200K * SIDE_200K) * INFLUENCES * (LAYERS + 2);
    static ParallelCopy cells(bytes);
    for (auto _ : state) {
        cells.copy();
        benchmark::DoNotOptimize(cells.data());
    }
}
BENCHMARK(WholeMeshPass_baseline)->Arg(SIDE_200K * SIDE_200K)->Unit(benchmark::kMillisecond)->UseRealTime();

void brushSample(benchmark::State& state, MixScene& scene, unsigned vertexCount)
{
    unsigned vertex = 0;
    for (auto _ : state) {
        scene.layers.back()->vertexChanged(vertex, Flattener::CHANGE_TYPE_WEIGHTS);
        vertex = (vertex + 7919) % vertexCount;
    }
}

void BrushSample(benchmark::State& state)
{
    static MixScene scene(1000, 8, 5); // 1M vertices
    brushSample(state, scene, 1000 * 1000);
}
BENCHMARK(BrushSample)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BrushSample_baseline(benchmark::State& state)
{
    static MixScene scene(100, 8, 5); // 10k vertices
    brushSample(state, scene, 100 * 100);
}
BENCHMARK(BrushSample_baseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
