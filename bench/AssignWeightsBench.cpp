// The assign-weights engines over every vertex of a plane bound to 4 joints (without writing), each
// on a 1M-vertex plane beside "_baseline", the same run on a 100k-vertex one:
// - "ClosestJoint": by closest joint, distances only (the command's default without -isc);
// - "LimitWeights": at most 2 influences per vertex;
// - "MakeRigid": one island of the whole mesh, collected over its edges.
// Each run reads the weights once and visits each vertex a fixed number of times, so its cost grows
// linearly with the mesh: the ratio stays near 10; near 100 would mean work that grows faster than
// the mesh (see scripts/bench).

#include "LimitWeights.h"
#include "MakeRigidWeights.h"
#include "WeightsByClosestJoint.h"

#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MDagPath.h>
#include <maya/MPoint.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

const int SIDE_1M = 1000;  // 1001 x 1001 = 1,002,001 vertices
const int SIDE_100K = 316; // 317 x 317 = 100,489 vertices

// One plane per size, kept across figures: binding a million vertices costs more than a run.
const MDagPath& boundPlane(int side)
{
    static int boundSide = -1;
    static MDagPath shape;
    if (boundSide != side) {
        host::newScene();
        host::PlaneOptions options;
        options.width = options.height = 4.0;
        options.subdivisionsX = options.subdivisionsY = side;
        const host::MeshNodes plane = host::polyPlane(options);
        std::vector<MObject> chain;
        for (int i = 0; i < 4; ++i) {
            MString name = "bone";
            name += i + 1;
            chain.push_back(host::createJointAt(name, chain.empty() ? MObject() : chain.back(),
                                                MPoint(-1.5 + i, 0, 0)));
        }
        host::bindSkin(plane.shape, chain);
        MDagPath::getAPathTo(plane.shape, shape);
        boundSide = side;
    }
    return shape;
}

void run(benchmark::State& state, int side, const std::function<WeightsModifierEngine*()>& make)
{
    const MDagPath& shape = boundPlane(side);
    for (auto _ : state) {
        std::unique_ptr<WeightsModifierEngine> engine(make());
        engine->objects.add(shape);
        engine->execute();
        benchmark::DoNotOptimize(engine->getVertList().data());
        // The run's records are freed outside the figure.
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["vertices"] = double(side + 1) * (side + 1);
}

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

void ClosestJoint(benchmark::State& state) { run(state, SIDE_1M, closestJoint); }
void ClosestJoint_baseline(benchmark::State& state) { run(state, SIDE_100K, closestJoint); }
void LimitWeights(benchmark::State& state) { run(state, SIDE_1M, limitTo2); }
void LimitWeights_baseline(benchmark::State& state) { run(state, SIDE_100K, limitTo2); }
void MakeRigid(benchmark::State& state) { run(state, SIDE_1M, makeRigid); }
void MakeRigid_baseline(benchmark::State& state) { run(state, SIDE_100K, makeRigid); }

// Figures of one size run together, so that each plane is bound once.
BENCHMARK(ClosestJoint)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(LimitWeights)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(MakeRigid)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ClosestJoint_baseline)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(LimitWeights_baseline)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(MakeRigid_baseline)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
