// One relax run (vxSkinRelax's default 20 steps of 0.1, without writing) over every vertex of a
// skinned plane bound to 4 joints: "Relax" on a 1M-vertex plane beside "Relax_baseline" on a
// 100k-vertex one. A run reads the neighbours, tensions and weights once and then steps every
// vertex, so its cost grows linearly with the mesh: the ratio stays near 10 (cache misses put it a
// little above); near 100 would mean work that grows faster than the mesh (see scripts/bench).

#include "RelaxEngine.h"

#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MDagPath.h>
#include <maya/MPoint.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const int SIDE_1M = 1000;  // 1001 x 1001 = 1,002,001 vertices
const int SIDE_100K = 316; // 317 x 317 = 100,489 vertices

struct RelaxScene {
    explicit RelaxScene(int side)
    {
        host::newScene();
        host::PlaneOptions options;
        options.width = options.height = 4.0;
        options.subdivisionsX = options.subdivisionsY = side;
        plane = host::polyPlane(options);
        std::vector<MObject> joints;
        MObject parent;
        for (int i = 0; i < 4; ++i) {
            MString name = "joint";
            name += i + 1;
            parent = host::createJointAt(name, parent, MPoint(-1.5 + i, 0, 0));
            joints.push_back(parent);
        }
        host::bindSkin(plane.shape, joints);
        MDagPath::getAPathTo(plane.shape, shape);
    }

    host::MeshNodes plane;
    MDagPath shape;
};

void relax(benchmark::State& state, int side)
{
    RelaxScene scene(side);
    for (auto _ : state) {
        auto engine = std::make_unique<RelaxEngine>();
        engine->objects.add(scene.shape);
        engine->execute();
        benchmark::DoNotOptimize(engine->getVertList().data());
        // The run's records are freed outside the figure.
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["vertices"] = double(side + 1) * (side + 1);
}

void Relax(benchmark::State& state) { relax(state, SIDE_1M); }
BENCHMARK(Relax)->Unit(benchmark::kMillisecond)->Iterations(2);

void Relax_baseline(benchmark::State& state) { relax(state, SIDE_100K); }
BENCHMARK(Relax_baseline)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
