// The three weight tools a rigger runs over a whole character, each through its command as a script
// calls it, on a grid of 1000 x 1000 vertices bound to 40 joints (20 left, 20 right, mirrored across
// x = 0) with 6 random weights per vertex (k / 100, k in 1..100, not normalised). The weights are
// those of the peer benchmark's generator (Python's random seeded with 12345: per vertex 6 distinct
// joints of 40 and one k each), so that figures of other tools run on the same data compare as
// ratios. Each figure prints its time per vertex ("per_vertex", in seconds):
//   LimitWeights  vxAssignWeights -lw -la 4 (limit to 4 influences, normalise, write);
//   Relax         vxSkinRelax -ns 20 (20 steps of 0.1, write);
//   MirrorLayer   vxSkinLayer -cmm -ma x -vtm closestPoint -im <pairs> (the mirror table and
//                 influence pairs), then -mlw true -md 3 (every vertex takes its image) on a layer
//                 holding the weights of all 40 joints, mixed into the skin cluster once;
//                 MirrorLayer_table and MirrorLayer_mirror time its two commands on their own.
// Each run's undo, and the undo queue's release of the command, are outside the figure. A figure is
// the median of three runs (the first of which fills fresh memory), as the peer script gives the
// median of its three. The three tools' baselines ("X_baseline") are copies of the dense rows
// (1M x 40 doubles) on every core: one for LimitWeights and MirrorLayer, 20 for Relax.

#include "support/GridBench.h"
#include "support/ParallelCopy.h"

#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/flattener.h"

#include <host/Commands.h>
#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MDagPath.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace GridBench;

// The grid, its joints and skin cluster; with a layer, a data node whose one layer holds the
// normalised weights (the skin cluster then holds their mix).
struct GridScene {
    explicit GridScene(bool layered)
    {
        const std::vector<double> weights = gridWeights();
        shape = bindGrid(weights);
        name = shape.partialPathName().asChar();
        if (!layered)
            return;

        run("vxSkinLayer -lda " + name);
        run("vxSkinLayer -add -n base " + name);
        host::flushUndo();
        SkinLayerManager* manager = SkinLayerManager::findManager(shape);
        SkinLayer* layer = manager->getLayerByID(1);
        Flattener::FlattenerSuspendScope suspend(manager->getFlattener());
        for (unsigned g = 0; g < JOINTS; ++g)
            layer->weights.addInfluenceMapping(VERTICES, g);
        for (unsigned v = 0; v < VERTICES; ++v) {
            const double* in = &weights[std::size_t(v) * JOINTS];
            double sum = 0.0;
            for (unsigned g = 0; g < JOINTS; ++g)
                sum += in[g];
            for (unsigned g = 0; g < JOINTS; ++g)
                if (in[g] > 0.0)
                    *layer->weights.getLogicalInfluence(g, v) = in[g] / sum;
        }
        layer->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
    }

    MDagPath shape;
    std::string name;
};

GridScene& scene(bool layered)
{
    static GridScene* current = nullptr;
    static bool currentLayered = false;
    if (!current || currentLayered != layered) {
        delete current;
        current = nullptr;
        current = new GridScene(layered);
        currentLayered = layered;
    }
    return *current;
}

// Times the lines (run in order) once per iteration; the undo of each iteration, and the release
// of its commands, come outside the figure.
void timeCommands(benchmark::State& state, bool layered, const std::vector<std::string>& lines,
                  const std::vector<std::string>& before = {})
{
    loadCommands();
    GridScene& grid = scene(layered);
    for (const std::string& line : before)
        run(line + " " + grid.name);
    for (auto _ : state) {
        for (const std::string& line : lines)
            run(line + " " + grid.name);
        state.PauseTiming();
        for (std::size_t i = 0; i < lines.size(); ++i)
            host::undo();
        host::flushUndo();
        state.ResumeTiming();
    }
    state.counters["per_vertex"] =
        benchmark::Counter(VERTICES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::string mirrorPairs()
{
    std::string pairs;
    for (unsigned g = 0; g < JOINTS; ++g)
        pairs += (g ? "," : "") + std::to_string(g) + "," + std::to_string((g + JOINTS / 2) % JOINTS);
    return "\"" + pairs + "\"";
}

void LimitWeights(benchmark::State& state) { timeCommands(state, false, {"vxAssignWeights -lw -la 4"}); }
void Relax(benchmark::State& state) { timeCommands(state, false, {"vxSkinRelax -ns 20"}); }
const std::string MIRROR_TABLE = "vxSkinLayer -cmm -ma x -vtm closestPoint -im ";
const std::string MIRROR = "vxSkinLayer -id 1 -mlw true -md 3";

void MirrorLayer(benchmark::State& state) { timeCommands(state, true, {MIRROR_TABLE + mirrorPairs(), MIRROR}); }
// The two parts of MirrorLayer on their own: the table alone, and the mirror with the table made
// before the timed loop.
void MirrorLayer_table(benchmark::State& state) { timeCommands(state, true, {MIRROR_TABLE + mirrorPairs()}); }
void MirrorLayer_mirror(benchmark::State& state) { timeCommands(state, true, {MIRROR}, {MIRROR_TABLE + mirrorPairs()}); }

// The baselines: copies of the dense rows (every vertex's 40 weights as doubles), read and written
// once, on every core; LimitWeights reads and writes them once, Relax 20 times (one per step), the
// mirror once.
const std::size_t DENSE_ROW_BYTES = sizeof(double) * std::size_t(VERTICES) * JOINTS;

void denseCopies(benchmark::State& state, int copies)
{
    static ParallelCopy rows(DENSE_ROW_BYTES);
    for (auto _ : state) {
        for (int i = 0; i < copies; ++i)
            rows.copy();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["per_vertex"] =
        benchmark::Counter(VERTICES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void LimitWeights_baseline(benchmark::State& state) { denseCopies(state, 1); }
void Relax_baseline(benchmark::State& state) { denseCopies(state, 20); }
void MirrorLayer_baseline(benchmark::State& state) { denseCopies(state, 1); }

// Three runs each, shown by their median, as the peer script reports Blender's; Relax, which runs
// for seconds, once.
#define THREE_RUNS(job) \
    BENCHMARK(job)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime()
THREE_RUNS(LimitWeights);
BENCHMARK(Relax)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
THREE_RUNS(MirrorLayer);
THREE_RUNS(MirrorLayer_table);
THREE_RUNS(MirrorLayer_mirror);
THREE_RUNS(LimitWeights_baseline);
BENCHMARK(Relax_baseline)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
THREE_RUNS(MirrorLayer_baseline);

} // namespace

BENCHMARK_MAIN();
