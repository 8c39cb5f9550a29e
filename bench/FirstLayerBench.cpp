// Adding the first layer to a skin cluster, as the layer command does (undoable): the skin cluster's
// own weights are kept for undo, the layer starts with them, and the tree is mixed and written back
// once. The mesh is bound to 40 joints with every vertex weighted by all of them. "FirstLayer" is a
// 1M-vertex plane beside a memcpy of the layer's cells (8 bytes per vertex and influence);
// "FirstLayerGrowth" is the same 1M-vertex figure beside the same on a 100k-vertex plane, so that
// the ratio shows how the work grows: linear work gives 10, a ratio far above means work growing with
// the square of something. Each iteration starts from a new manager bound to the skin cluster.
//
// "AttachAndFirstLayer" is what a rigger waits for through the commands, on a 1000 x 1000 grid
// bound to 40 joints with 6 weights per vertex (the grid benchmark's weights, normalised, or as
// drawn with "unnormalised:1"): "vxSkinLayer -lda", then the first "-add" (which binds the new data
// node's manager to the mesh); its baseline is the same "-add" on a data node that is already
// bound. Goal: at most 1.2 (binding costs little beside the layer it makes). Each run's undo comes
// outside the figure; a figure is the median of three runs, after one untimed run.

#include "support/GridBench.h"

#include "layers/SkinLayerChanges.h"
#include "layers/SkinLayerManager.h"
#include "support/MemcpyBaseline.h"
#include "support/SkinnedPlane.h"

#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MDagPath.h>
#include <maya/MPoint.h>
#include <maya/MThreadPool.h>

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const unsigned INFLUENCES = 40;
const unsigned SIDE_1M = 1000;
const unsigned SIDE_100K = 317; // 100,489 vertices

struct BoundPlane {
    explicit BoundPlane(unsigned side)
    {
        MThreadPool::init();
        host::newScene();
        SkinnedPlane skinned = skinnedPlane(side, INFLUENCES, 0.05);
        plane = skinned.plane;
        joints = skinned.joints;
        skinCluster = skinned.skinCluster;
    }
    host::MeshNodes plane;
    std::vector<MObject> joints;
    MObject skinCluster;
};

// One plane at a time: a new scene empties the host's previous one.
BoundPlane& planeOfSide(unsigned side)
{
    static std::unique_ptr<BoundPlane> plane;
    static unsigned planeSide = 0;
    if (planeSide != side) {
        plane.reset();
        plane.reset(new BoundPlane(side));
        planeSide = side;
    }
    return *plane;
}

void addFirstLayer(benchmark::State& state, unsigned side)
{
    BoundPlane& plane = planeOfSide(side);
    for (auto _ : state) {
        state.PauseTiming();
        auto change = std::make_unique<SkinLayerChanges::AddLayer>();
        change->manager = boost::make_shared<SkinLayerManager>();
        change->manager->setTargetMesh(plane.plane.shape);
        change->manager->setSkinCluster(plane.skinCluster);
        change->parent = change->manager->getRootLayer();
        change->name = "first";
        state.ResumeTiming();
        change->execute();
        state.PauseTiming();
        change.reset();
        state.ResumeTiming();
    }
    state.counters["vertices"] = side * side;
}

void FirstLayer(benchmark::State& state) { addFirstLayer(state, SIDE_1M); }
void FirstLayerGrowth(benchmark::State& state) { addFirstLayer(state, SIDE_1M); }
void FirstLayerGrowth_baseline(benchmark::State& state) { addFirstLayer(state, SIDE_100K); }

void FirstLayer_baseline(benchmark::State& state)
{
    const std::size_t bytes = sizeof(double) * std::size_t(SIDE_1M) * SIDE_1M * INFLUENCES;
    const std::vector<char> source(bytes, 1);
    memcpyBaseline(state, source.data(), bytes);
}

// The grid bound with normalised or drawn weights; one at a time.
const std::string& gridOfWeights(bool unnormalised)
{
    static std::string name;
    static int built = -1;
    if (built != int(unnormalised)) {
        using namespace GridBench;
        loadCommands();
        std::vector<double> weights = gridWeights();
        if (!unnormalised)
            for (unsigned v = 0; v < VERTICES; ++v) {
                double* row = &weights[std::size_t(v) * JOINTS];
                double sum = 0.0;
                for (unsigned g = 0; g < JOINTS; ++g)
                    sum += row[g];
                for (unsigned g = 0; g < JOINTS; ++g)
                    row[g] /= sum;
            }
        name = bindGrid(weights).partialPathName().asChar();
        built = int(unnormalised);
    }
    return name;
}

void undoAll(int commands)
{
    for (int i = 0; i < commands; ++i)
        host::undo();
    host::flushUndo();
}

// One untimed attach, add and undo before each figure, so that the figure and its baseline both
// start with the memory that such a cycle leaves (a first cycle also pays for fresh pages).
void warmUp(const std::string& grid)
{
    GridBench::run("vxSkinLayer -lda " + grid);
    GridBench::run("vxSkinLayer -add -n base " + grid);
    undoAll(2);
}

void AttachAndFirstLayer(benchmark::State& state)
{
    const std::string& grid = gridOfWeights(state.range(0) != 0);
    warmUp(grid);
    for (auto _ : state) {
        GridBench::run("vxSkinLayer -lda " + grid);
        GridBench::run("vxSkinLayer -add -n base " + grid);
        state.PauseTiming();
        undoAll(2);
        state.ResumeTiming();
    }
}

void AttachAndFirstLayer_baseline(benchmark::State& state)
{
    const std::string& grid = gridOfWeights(state.range(0) != 0);
    warmUp(grid);
    for (auto _ : state) {
        state.PauseTiming();
        GridBench::run("vxSkinLayer -lda " + grid);
        GridBench::run("vxSkinLayer -q -ll " + grid); // a query, not undoable, that binds the manager
        state.ResumeTiming();
        GridBench::run("vxSkinLayer -add -n base " + grid);
        state.PauseTiming();
        undoAll(2);
        state.ResumeTiming();
    }
}

// Each figure beside its baseline on the same grid, so that each grid is bound once.
#define THREE_RUNS(job, unnormalised)                                                                       \
    BENCHMARK(job)->ArgName("unnormalised")->Arg(unnormalised)->Unit(benchmark::kMillisecond)->Iterations(1) \
        ->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime()
THREE_RUNS(AttachAndFirstLayer, 0);
THREE_RUNS(AttachAndFirstLayer_baseline, 0);
THREE_RUNS(AttachAndFirstLayer, 1);
THREE_RUNS(AttachAndFirstLayer_baseline, 1);

// The 1M-vertex figures first, so that each plane is bound once.
BENCHMARK(FirstLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstLayerGrowth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstLayerGrowth_baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstLayer_baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
