// Undo and redo of one paint stroke: 100 brush samples (SkinLayer::setPaintValue, replace on one
// influence) on the top layer of 5 (8 influences), painted once, then each iteration undoes and
// redoes the stroke's journals with the remix and skin cluster write that follow. The samples run
// across the mesh on its diagonal, as a stroke from one corner to the other. "StrokeUndoRedo" is a
// 1M-vertex plane, its baseline the same stroke on a 10k-vertex plane: the work belongs to the
// stroke's vertices, so the ratio stays near 1; near 100 means undo remixes the whole mesh.

#include "MixScene.h"
#include "layers/LayerWeightsChange.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const unsigned INFLUENCES = 8;
const unsigned SAMPLES = 100;

// One scene at a time (a new scene empties the host's previous one), with its stroke painted.
struct StrokeScene {
    explicit StrokeScene(unsigned side) : scene(side, INFLUENCES, 5), layer(*scene.layers.back())
    {
        SkinLayerManager& manager = *scene.manager;
        manager.setCurrentLayer(&layer);
        layer.setCurrPaintTarget(3);
        manager.startPaintStroke();
        for (unsigned k = 0; k < SAMPLES; ++k) {
            const unsigned step = k * (side - 1) / (SAMPLES - 1);
            layer.setPaintValue(SkinLayerPaintGlobals::pmReplace, false, 0.5, 0.8, step * side + step, change);
        }
        manager.endPaintStroke();
    }
    MixScene scene;
    SkinLayer& layer;
    LayerWeightsChange change;
};

void strokeUndoRedo(benchmark::State& state, unsigned side)
{
    static std::unique_ptr<StrokeScene> stroke;
    static unsigned strokeSide = 0;
    if (strokeSide != side) {
        stroke.reset();
        stroke.reset(new StrokeScene(side));
        strokeSide = side;
    }
    for (auto _ : state) {
        stroke->change.undo(stroke->layer);
        stroke->change.redo(stroke->layer);
    }
    state.counters["vertices"] = side * side;
}

void StrokeUndoRedo(benchmark::State& state) { strokeUndoRedo(state, 1000); }
void StrokeUndoRedo_baseline(benchmark::State& state) { strokeUndoRedo(state, 100); }

BENCHMARK(StrokeUndoRedo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StrokeUndoRedo_baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
