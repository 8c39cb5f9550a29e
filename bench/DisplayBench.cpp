// Recolouring by the colour display node on a 1M-vertex mesh. "DisplayBrushSample" is one brush
// sample as the display sees it (one changed vertex reported to the display updater, then the
// node's evaluation) beside "DisplayBrushSample_baseline", the same evaluation after a whole-mesh
// update. Both include passing the mesh through and handing every colour to the host, which is
// whole-mesh work in either case. "ColorCalculation" is the colour rules alone over one vertex
// beside "ColorCalculation_baseline", the same rules over every vertex (see scripts/bench).

#include "core/VertexRange.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "nodes/SkinLayerData.h"
#include "nodes/vxLayerColorDisplayNode.h"
#include "nodes/vxSkinLayerDataNode.h"
#include "support/LayerTypes.h"
#include "support/RandomWeights.h"
#include "support/SkinnedPlane.h"

#include <host/Geometry.h>
#include <host/Plugins.h>
#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MDGModifier.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnPlugin.h>
#include <maya/MPlug.h>
#include <maya/MPoint.h>
#include <maya/MThreadPool.h>

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

namespace {

MStatus initializeTypes(MObject object)
{
    return registerLayerTypes(object, true);
}

MStatus uninitializeTypes(MObject)
{
    return MStatus::kSuccess;
}

const unsigned SIDE = 1000; // 1M vertices
const unsigned VERTICES = SIDE * SIDE;
const unsigned INFLUENCES = 8;

// A skinned plane with a layer data node, a colour display node in its history and a current layer
// of random weights over every influence, shown in colour, in painting mode.
struct DisplayScene {
    DisplayScene()
    {
        MThreadPool::init();
        host::loadPlugin("displayBenchTypes", initializeTypes, uninitializeTypes);
        host::newScene();
        MObject skinCluster = skinnedPlane(SIDE, INFLUENCES, 0.25).skinCluster;
        manager = &attachLayerData(skinCluster);
        MDGModifier modifier;
        displayNode = manager->insertDisplayNode(modifier);

        layer = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        layer->setParent(manager->getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
        fillRandomWeights(*layer, VERTICES, INFLUENCES, 7);
        manager->setCurrentLayer(layer);
        layer->setCurrPaintTarget(2);
        manager->getDisplayUpdater().setPaintMode(true);
        evaluate();
    }

    // Pulls the node's output, as the viewport's redraw does after the updater's poke.
    void evaluate() { benchmark::DoNotOptimize(MPlug(displayNode, vxLayerColorDisplayNode::attrOutMesh).asMObject()); }

    SkinLayerManager* manager = nullptr;
    SkinLayer* layer = nullptr;
    MObject displayNode;
};

DisplayScene& scene()
{
    static DisplayScene instance;
    return instance;
}

void DisplayBrushSample(benchmark::State& state)
{
    DisplayScene& s = scene();
    unsigned vertex = 0;
    for (auto _ : state) {
        *s.layer->weights.getVertWeights(vertex, 2) = 0.5;
        s.manager->getDisplayUpdater().updateVertex(vertex);
        s.evaluate();
        vertex = (vertex + 7919) % VERTICES;
    }
}
BENCHMARK(DisplayBrushSample)->Unit(benchmark::kMillisecond)->UseRealTime();

void DisplayBrushSample_baseline(benchmark::State& state)
{
    DisplayScene& s = scene();
    for (auto _ : state) {
        s.manager->getDisplayUpdater().updateWholeMesh();
        s.evaluate();
    }
}
BENCHMARK(DisplayBrushSample_baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void colorCalculation(benchmark::State& state, unsigned count)
{
    DisplayScene& s = scene();
    MColorArray colors(VERTICES, MColor());
    const std::map<unsigned, MColor> noColors;
    unsigned vertex = 0;
    for (auto _ : state) {
        VertexRange range;
        if (count == 1) {
            range.addVertex(vertex);
            vertex = (vertex + 7919) % VERTICES;
        } else {
            range.setToAllVerts(count);
        }
        vxLayerColorDisplayNode::calculateColors(range, *s.layer, colors, 0, noColors);
        benchmark::DoNotOptimize(&colors[0]);
    }
}

void ColorCalculation(benchmark::State& state)
{
    colorCalculation(state, 1);
}
BENCHMARK(ColorCalculation)->Unit(benchmark::kMicrosecond)->UseRealTime();

void ColorCalculation_baseline(benchmark::State& state)
{
    colorCalculation(state, VERTICES);
}
BENCHMARK(ColorCalculation_baseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
