// Building the X-axis closest-point mirror table of a mesh onto its own reflection, as binding and
// "-mirrorAxis" do (SkinLayerManager::configureVertexMirror), in the host thread pool.
// "MirrorTable" is a 1M-vertex sphere; its baseline is the same build on a 100k-vertex sphere, so
// that the ratio shows how the build grows with the mesh (see scripts/bench). A build of n log n
// gives about 10 × log(1e6) / log(1e5) = 12 for ten times the vertices.
//
// The manager is bound, and its first table built, outside the timed loop, so the mesh's
// closest-point tree is built there and every timed build reuses it, as a rebuild for another axis
// or mode does.

#include "core/WeightTransferAssociation.h"
#include "layers/SkinLayerManager.h"

#include <host/Geometry.h>

#include <maya/MThreadPool.h>

#include <benchmark/benchmark.h>

namespace {

// A sphere of `axis` × `height` subdivisions (axis × (height - 1) + 2 vertices); an even axis
// count makes it exactly symmetric across X.
struct MirrorScene {
    MirrorScene(int axis, int height)
    {
        MThreadPool::init();
        host::SphereOptions options;
        options.name = "mirrorSphere1";
        options.subdivisionsAxis = axis;
        options.subdivisionsHeight = height;
        shape = host::polySphere(options).shape;
        manager.setInputMesh(shape);
        manager.mirrorTable(); // binding leaves the table to its first use
    }

    MObject shape;
    SkinLayerManager manager;
};

void buildMirrorTable(benchmark::State& state, MirrorScene& scene)
{
    for (auto _ : state) {
        scene.manager.configureVertexMirror(VarnwickGlobal::X, VERTEX_TRANSFER_CLOSEST_POINT);
        benchmark::ClobberMemory();
    }
    const auto vertices = scene.manager.getMirrorAssoc().vertexAssociations.size();
    state.counters["vertices"] = double(vertices);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(vertices));
}

void MirrorTable(benchmark::State& state)
{
    static MirrorScene scene(1000, 1001); // 1,000,002 vertices
    buildMirrorTable(state, scene);
}
BENCHMARK(MirrorTable)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void MirrorTable_baseline(benchmark::State& state)
{
    static MirrorScene scene(316, 317); // 99,858 vertices
    buildMirrorTable(state, scene);
}
BENCHMARK(MirrorTable_baseline)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
