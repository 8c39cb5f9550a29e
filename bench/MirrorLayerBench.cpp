// Mirroring one layer of a 1M-vertex mesh across its mirror axis, as the layer command's mirror
// does: undo journals of weights, mask and blend weights (the images are read from them), the blend
// of every vertex with its image, and the one remix that follows. "MirrorLayer" is a 1M-vertex
// grid; its baseline is the same on a 100k-vertex grid, so that the ratio shows how a mirror grows
// with the mesh (see scripts/bench): linear work gives 10.
//
// The mirror table is made directly (three sources per vertex near its reflection, as a closest
// point table gives) and there is no skin cluster, so that only the layer system is timed. The layer
// holds weights of the left half of 32 influences, as one painted on one side before its first
// mirror; each iteration mirrors the positive side onto the negative one (the command's default),
// which gives the layer the 16 right influences, and frees its setup and journals. The layer is put
// back outside the timed part.

#include "core/WeightTransferAssociation.h"
#include "layers/MirrorSetup.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"

#include <maya/MThreadPool.h>
#include <maya/MVector.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

namespace {

const unsigned INFLUENCES = 32; // logical 0..15 mirror 16..31
const unsigned USED_PER_VERTEX = 6;

// A side x side grid across x = 0, each vertex's image the vertex at its reflection with two of its
// neighbours; one layer of rows with a few left influences each, a mask and blend weights.
struct MirrorLayerScene {
    explicit MirrorLayerScene(unsigned side)
    {
        MThreadPool::init();
        const unsigned count = side * side;
        manager.reset(new SkinLayerManager);
        manager->setMeshVertCount(count);
        WeightTransferAssociation& association = manager->getMirrorAssoc();
        association.vertexAssociations.mirrorAxis = VarnwickGlobal::X;
        VertexTransferAssociations& table = association.vertexAssociations;
        table.resize(count);
        for (unsigned row = 0; row < side; ++row) {
            for (unsigned column = 0; column < side; ++column) {
                const unsigned vertex = row * side + column;
                table.setSide(vertex, column - (side - 1) / 2.0);
                const unsigned image = row * side + (side - 1 - column);
                const unsigned across = row + 1 < side ? image + side : image - side;
                const unsigned along = column > 0 ? image + 1 : image - 1;
                table.setSources(vertex, {{image, 0.9}, {across, 0.06}, {along, 0.04}});
            }
        }
        std::map<unsigned, unsigned> pairs;
        for (unsigned i = 0; i < INFLUENCES; ++i) {
            association.addInfluence(i, MVector(), "joint");
            pairs[i] = (i + INFLUENCES / 2) % INFLUENCES;
        }
        association.setInfluencesMap(pairs);

        Flattener::FlattenerSuspendScope suspend(manager->getFlattener());
        layer = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        layer->setParent(manager->getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
        for (unsigned i = 0; i < INFLUENCES / 2; ++i)
            layer->weights.addInfluenceMapping(i);
        std::mt19937 random(11);
        std::uniform_int_distribution<unsigned> influence(0, INFLUENCES / 2 - 1);
        std::uniform_real_distribution<double> share(0.0, 1.0);
        layer->mask.resize(count, 1.0);
        layer->dqWeights.resize(count, 0.0);
        for (unsigned v = 0; v < count; ++v) {
            double* row = layer->weights.getVertWeights(v);
            for (unsigned k = 0; k < USED_PER_VERTEX; ++k)
                row[influence(random)] += 1.0 / USED_PER_VERTEX;
            layer->mask.setWeight(v, share(random));
            layer->dqWeights.setWeight(v, share(random));
        }
        original.copyFromRange(layer->weights, 0, count - 1);
    }

    // The layer's weights as they were made: the left influences only.
    void restoreLayer()
    {
        layer->weights.clear();
        layer->weights.copyFromRange(original, 0, original.getNumVerts() - 1);
    }

    std::unique_ptr<SkinLayerManager> manager;
    SkinLayer* layer = nullptr;
    InfluenceWeightsMap original;
};

void mirrorLayer(benchmark::State& state, MirrorLayerScene& scene)
{
    for (auto _ : state) {
        {
            MirrorSetup setup(*scene.layer);
            scene.layer->mirrorWeights(setup);
            benchmark::ClobberMemory();
        }
        state.PauseTiming();
        scene.restoreLayer();
        state.ResumeTiming();
    }
    state.counters["vertices"] = scene.manager->getMeshVertCount();
}

void MirrorLayer(benchmark::State& state)
{
    static MirrorLayerScene scene(1000); // 1M vertices
    mirrorLayer(state, scene);
}
BENCHMARK(MirrorLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void MirrorLayer_baseline(benchmark::State& state)
{
    static MirrorLayerScene scene(316); // 99,856 vertices
    mirrorLayer(state, scene);
}
BENCHMARK(MirrorLayer_baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
