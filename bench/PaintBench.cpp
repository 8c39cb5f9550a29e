// One brush sample: SkinLayer::setPaintValue on one vertex of the top layer of 5 (8 influences),
// with its journal entry, stroke weight and one-vertex mix into the skin cluster. Each figure "X" is
// the sample on a 1M-vertex mesh and "X_baseline" the same on a 10k-vertex mesh, so that the ratio
// shows how a sample's cost grows with the mesh: near 1 it costs O(neighbours); a ratio near 100
// means the sample does whole-mesh work. Replace on an influence, smooth (neighbour weights computed
// on first visit), replace with mirror painting (the mirrored vertices repainted and mixed), and a
// replace on the mask.

#include "MixScene.h"
#include "layers/LayerWeightsChange.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

using namespace SkinLayerPaintGlobals;

const unsigned INFLUENCES = 8;
const unsigned SIDE_1M = 1000;
const unsigned SIDE_10K = 100;

// One scene at a time: a new scene empties the host's previous one.
MixScene& sceneOfSide(unsigned side)
{
    static std::unique_ptr<MixScene> scene;
    static unsigned sceneSide = 0;
    if (sceneSide != side) {
        scene.reset();
        scene.reset(new MixScene(side, INFLUENCES, 5));
        sceneSide = side;
        SkinLayerManager& manager = *scene->manager;
        manager.setCurrentLayer(scene->layers.back());
        std::map<unsigned, unsigned> pairs;
        for (unsigned i = 0; i < INFLUENCES; ++i)
            pairs[i] = INFLUENCES - 1 - i;
        manager.configureInfluenceMirror(pairs);
        manager.startPaintStroke();
        // The mesh's positions are read at the first neighbour look-up, once per binding.
        manager.getNeighbourInfo().getVertexNeighbours(0);
    }
    return *scene;
}

void paintSamples(benchmark::State& state, unsigned side, int target, PaintMode mode, bool mirror)
{
    MixScene& scene = sceneOfSide(side);
    SkinLayer& layer = *scene.manager->getCurrentLayer();
    layer.setCurrPaintTarget(target);
    const unsigned vertexCount = side * side;
    // The stroke's undo record grows by one entry per sample (two or three with mirror painting).
    std::unique_ptr<LayerWeightsChange> change(new LayerWeightsChange);
    unsigned vertex = 0;
    double value = 0.3;
    for (auto _ : state) {
        layer.setPaintValue(mode, mirror, 0.5, value, vertex, *change);
        vertex = (vertex + 7919) % vertexCount;
        value = value > 0.8 ? 0.3 : value + 0.1;
    }
    state.counters["vertices"] = vertexCount;
}

void PaintReplace(benchmark::State& state) { paintSamples(state, SIDE_1M, 3, pmReplace, false); }
void PaintSmooth(benchmark::State& state) { paintSamples(state, SIDE_1M, 3, pmSmooth, false); }
void PaintMirror(benchmark::State& state) { paintSamples(state, SIDE_1M, 3, pmReplace, true); }
void PaintMask(benchmark::State& state)
{
    paintSamples(state, SIDE_1M, SkinLayer::PAINT_TARGET_MASK, pmReplace, false);
}

void PaintReplace_baseline(benchmark::State& state) { paintSamples(state, SIDE_10K, 3, pmReplace, false); }
void PaintSmooth_baseline(benchmark::State& state) { paintSamples(state, SIDE_10K, 3, pmSmooth, false); }
void PaintMirror_baseline(benchmark::State& state) { paintSamples(state, SIDE_10K, 3, pmReplace, true); }
void PaintMask_baseline(benchmark::State& state)
{
    paintSamples(state, SIDE_10K, SkinLayer::PAINT_TARGET_MASK, pmReplace, false);
}

// The 1M-vertex figures first, so that each mesh is built once.
BENCHMARK(PaintReplace)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PaintSmooth)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PaintMirror)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PaintMask)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PaintReplace_baseline)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PaintSmooth_baseline)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PaintMirror_baseline)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PaintMask_baseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
