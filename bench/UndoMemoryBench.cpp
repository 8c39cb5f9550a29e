// What the undo record of a whole-layer edit holds: a flood of one influence (the layer command's
// flood, replace at intensity 0.8) over a 1M-vertex layer of 8 influences, measured as the heap that
// the executed change keeps (glibc's count of bytes in use after it, minus before), per vertex.
// "FloodUndoMemory" is that figure beside "FloodUndoMemory_baseline", the heap that one copy of the
// layer's cells takes measured the same way (8 bytes per influence and vertex, 64 here): a ratio
// near 1 means the record is one copy of what the flood overwrote. One flood is made and undone
// before, so that what a first edit allocates for good (stroke weights, mixing buffers) is not
// counted. The figures are bytes per vertex, not times (see scripts/bench).

#include "MixScene.h"
#include "layers/SkinLayerWeightEdits.h"

#include <benchmark/benchmark.h>

#include <boost/shared_ptr.hpp>

#include <malloc.h>

#include <memory>

namespace {

const unsigned INFLUENCES = 8;
const unsigned SIDE = 1000;

double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

MixScene& floodScene()
{
    static MixScene scene(SIDE, INFLUENCES, 1);
    return scene;
}

std::unique_ptr<SkinLayerChanges::FloodWeights> flood(MixScene& scene)
{
    SkinLayer& layer = *scene.layers.back();
    layer.setCurrPaintTarget(3);
    SkinLayerPaintGlobals::currentPaintMode = SkinLayerPaintGlobals::pmReplace;
    SkinLayerPaintGlobals::brushIntensity = 0.8;
    auto change = std::make_unique<SkinLayerChanges::FloodWeights>(layer);
    change->manager = boost::shared_ptr<SkinLayerManager>(scene.manager.get(), [](SkinLayerManager*) {});
    change->execute();
    return change;
}

void FloodUndoMemory(benchmark::State& state)
{
    MixScene& scene = floodScene();
    flood(scene)->undo();
    double perVertex = 0.0;
    for (auto _ : state) {
        const double before = heapInUse();
        std::unique_ptr<SkinLayerChanges::FloodWeights> change = flood(scene);
        perVertex = (heapInUse() - before) / (SIDE * SIDE);
        state.PauseTiming();
        change->undo();
        change.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_vertex"] = perVertex;
}
BENCHMARK(FloodUndoMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void FloodUndoMemory_baseline(benchmark::State& state)
{
    const InfluenceWeightsMap& cells = floodScene().layers.back()->weights;
    double perVertex = 0.0;
    for (auto _ : state) {
        const double before = heapInUse();
        InfluenceWeightsMap copy;
        copy.copyFromRange(cells, 0, cells.getNumVerts() - 1);
        perVertex = (heapInUse() - before) / (SIDE * SIDE);
    }
    state.counters["bytes_per_vertex"] = perVertex;
}
BENCHMARK(FloodUndoMemory_baseline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
