// One relax run (vxSkinRelax's default 20 steps of 0.1, without writing) over every vertex of a
// skinned plane bound to 4 joints: "Relax" on a 1M-vertex plane beside "Relax_baseline" on a
// 100k-vertex one. A run reads the neighbours, tensions and weights once and then steps every
// vertex, so its cost grows linearly with the mesh: the ratio stays near 10 (cache misses put it a
// little above); near 100 would mean work that grows faster than the mesh (see scripts/bench).

#include "EngineBench.h"
#include "engines/RelaxEngine.h"

#include <benchmark/benchmark.h>

namespace {

WeightsModifierEngine* relax() { return new RelaxEngine; }

void Relax(benchmark::State& state) { runEngine(state, SIDE_1M, relax); }
BENCHMARK(Relax)->Unit(benchmark::kMillisecond)->Iterations(2);

void Relax_baseline(benchmark::State& state) { runEngine(state, SIDE_100K, relax); }
BENCHMARK(Relax_baseline)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
