// The assign-weights engines over every vertex of a plane bound to 4 joints (without writing), each
// on a 1M-vertex plane beside "_baseline", the same run on a 100k-vertex one:
// - "ClosestJoint": by closest joint, distances only (the command's default without -isc);
// - "LimitWeights": at most 2 influences per vertex;
// - "MakeRigid": one island of the whole mesh, collected over its edges.
// Each run reads the weights once and visits each vertex a fixed number of times, so its cost grows
// linearly with the mesh: the ratio stays near 10; near 100 would mean work that grows faster than
// the mesh (see scripts/bench).

#include "EngineBench.h"
#include "engines/LimitWeights.h"
#include "engines/MakeRigidWeights.h"
#include "engines/WeightsByClosestJoint.h"

#include <benchmark/benchmark.h>

namespace {

WeightsModifierEngine* closestJoint()
{
    auto* engine = new WeightsByClosestJoint;
    engine->useIntersections = false;
    return engine;
}

WeightsModifierEngine* limitTo2()
{
    auto* engine = new LimitWeights;
    engine->limit = 2;
    return engine;
}

WeightsModifierEngine* makeRigid() { return new MakeRigidWeights; }

void ClosestJoint(benchmark::State& state) { runEngine(state, SIDE_1M, closestJoint); }
void ClosestJoint_baseline(benchmark::State& state) { runEngine(state, SIDE_100K, closestJoint); }
void LimitWeights(benchmark::State& state) { runEngine(state, SIDE_1M, limitTo2); }
void LimitWeights_baseline(benchmark::State& state) { runEngine(state, SIDE_100K, limitTo2); }
void MakeRigid(benchmark::State& state) { runEngine(state, SIDE_1M, makeRigid); }
void MakeRigid_baseline(benchmark::State& state) { runEngine(state, SIDE_100K, makeRigid); }

// Figures of one size run together, so that each plane is bound once.
BENCHMARK(ClosestJoint)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(LimitWeights)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(MakeRigid)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ClosestJoint_baseline)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(LimitWeights_baseline)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(MakeRigid_baseline)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
