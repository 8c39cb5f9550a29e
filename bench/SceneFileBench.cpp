// Saving and opening a binary scene: a 1M-vertex plane bound to 40 joints (every vertex weighted by
// all of them) with a layer data node whose tree holds one layer of the 40 influences, about 750 MB
// in all, each beside a memcpy of the file's bytes. "SceneSave" writes the scene into a stream that
// only counts what it gets (and can seek, as a file can); "SceneOpen" opens it from a stream over its bytes into an empty scene
// (the previous one is emptied outside the timed part). Nothing is computed while opening: the
// stored layers stay undecoded until the data node's manager is asked for.

#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "nodes/SkinLayerData.h"
#include "nodes/vxSkinLayerDataNode.h"
#include "support/LayerTypes.h"
#include "support/MemcpyBaseline.h"
#include "support/SceneStreams.h"
#include "support/SkinnedPlane.h"

#include <host/Geometry.h>
#include <host/Plugins.h>
#include <host/Scene.h>
#include <host/SceneFiles.h>
#include <host/Skinning.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MFnPlugin.h>
#include <maya/MPoint.h>
#include <maya/MThreadPool.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

const unsigned INFLUENCES = 40;
const unsigned SIDE = 1000;

MStatus initializeTypes(MObject object)
{
    return registerLayerTypes(object, false);
}

MStatus uninitializeTypes(MObject object)
{
    return deregisterLayerTypes(object);
}

struct LayeredScene {
    LayeredScene()
    {
        MThreadPool::init();
        host::loadPlugin("layerDataTypes", initializeTypes, uninitializeTypes);
        host::newScene();
        const std::size_t vertices = std::size_t(SIDE) * SIDE;
        MObject skinCluster = skinnedPlane(SIDE, INFLUENCES, 0.05).skinCluster;
        SkinLayerManager& manager = attachLayerData(skinCluster);
        {
            Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
            addFullLayer(manager, vertices, INFLUENCES, 0);
        }
        std::ostringstream out;
        host::saveScene(out, host::SceneFormat::Binary);
        bytes = out.str();
    }
    std::string bytes;
};

LayeredScene& layeredScene()
{
    static LayeredScene scene;
    return scene;
}

void SceneSave(benchmark::State& state)
{
    const std::size_t size = layeredScene().bytes.size();
    for (auto _ : state) {
        CountingBuffer counter;
        std::ostream out(&counter);
        if (!host::saveScene(out, host::SceneFormat::Binary) || counter.count != size)
            state.SkipWithError("the scene was not saved as before");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void SceneOpen(benchmark::State& state)
{
    const std::string& bytes = layeredScene().bytes;
    for (auto _ : state) {
        state.PauseTiming();
        host::newScene();
        MemoryBuffer buffer(bytes);
        std::istream in(&buffer);
        state.ResumeTiming();
        int problems = 0;
        if (!host::openScene(in, &problems) || problems != 0)
            state.SkipWithError("the scene did not open");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void memcpyOfTheFile(benchmark::State& state)
{
    const std::string& bytes = layeredScene().bytes;
    memcpyBaseline(state, bytes.data(), bytes.size());
}

// Saving first: opening replaces the scene that was built with the one read back.
BENCHMARK(SceneSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(memcpyOfTheFile)->Name("SceneSave_baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SceneOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(memcpyOfTheFile)->Name("SceneOpen_baseline")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
