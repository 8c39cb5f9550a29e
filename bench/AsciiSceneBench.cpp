// Saving and opening the same scene as ASCII and as binary: a plane bound to 16 joints (every
// vertex weighted by all of them) with a layer data node whose tree holds 3 layers of the 16
// influences; at 1000 x 1000 vertices the ASCII file has about 1 GB. Each ASCII figure has the
// binary one of the same scene as its baseline ("AsciiSceneSave/1000" beside
// "AsciiSceneSave_baseline/1000"). Saves go into a stream that only counts what it gets (and can
// seek, as a file can); opens read a stream over the file's bytes, held in memory beforehand, into
// an empty scene (the previous one is emptied outside the timed part). The stored layers stay
// undecoded until the data node's manager is asked for, in either format.
//
// Counters: "file" is the file's size; "peak" how far the process's resident memory rose above
// where it was before the save or open, and "peak/file" that rise over the file's size.

#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "nodes/vxSkinLayerDataNode.h"
#include "support/LayerTypes.h"
#include "support/SceneStreams.h"
#include "support/SkinnedPlane.h"

#include <host/Plugins.h>
#include <host/Scene.h>
#include <host/SceneFiles.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MThreadPool.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

namespace {

const unsigned INFLUENCES = 16;
const unsigned LAYERS = 3;
const int SIDES[] = {300, 1000};

MStatus initializeTypes(MObject object)
{
    return registerLayerTypes(object, false);
}

MStatus uninitializeTypes(MObject object)
{
    return deregisterLayerTypes(object);
}

// The scene of one side, built once, and its two files.
struct Files {
    unsigned side = 0;
    std::string ascii, binary;

    const std::string& of(host::SceneFormat format) const
    {
        return format == host::SceneFormat::Ascii ? ascii : binary;
    }
};

void buildScene(unsigned side)
{
    host::newScene();
    const std::size_t vertices = std::size_t(side) * side;
    MObject skinCluster = skinnedPlane(side, INFLUENCES, 0.05).skinCluster;
    SkinLayerManager& manager = attachLayerData(skinCluster);
    Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
    for (unsigned l = 0; l < LAYERS; ++l)
        addFullLayer(manager, vertices, INFLUENCES, l);
}

// The files of that side, the scene built (and left open) when it is not the last one built.
const Files& files(unsigned side)
{
    static Files files;
    if (files.side != side) {
        static bool loaded = false;
        if (!loaded) {
            MThreadPool::init();
            host::loadPlugin("layerDataTypes", initializeTypes, uninitializeTypes);
            loaded = true;
        }
        files = Files();
        buildScene(side);
        for (host::SceneFormat format : {host::SceneFormat::Ascii, host::SceneFormat::Binary}) {
            std::ostringstream out;
            host::saveScene(out, format);
            (format == host::SceneFormat::Ascii ? files.ascii : files.binary) = out.str();
        }
        files.side = side;
    }
    return files;
}

void counters(benchmark::State& state, std::size_t file, std::size_t peak)
{
    state.counters["file"] = double(file);
    state.counters["peak"] = double(peak);
    state.counters["peak/file"] = double(peak) / double(file);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file));
}

void save(benchmark::State& state, host::SceneFormat format)
{
    const std::size_t size = files(unsigned(state.range(0))).of(format).size();
    std::size_t peak = 0;
    for (auto _ : state) {
        PeakGrowth growth;
        CountingBuffer counter;
        std::ostream out(&counter);
        if (!host::saveScene(out, format) || counter.count != size)
            state.SkipWithError("the scene was not saved as before");
        peak = std::max(peak, growth.growth());
    }
    counters(state, size, peak);
}

void open(benchmark::State& state, host::SceneFormat format)
{
    const std::string& bytes = files(unsigned(state.range(0))).of(format);
    std::size_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        host::newScene();
        MemoryBuffer buffer(bytes);
        std::istream in(&buffer);
        PeakGrowth growth;
        state.ResumeTiming();
        int problems = 0;
        if (!host::openScene(in, &problems) || problems != 0)
            state.SkipWithError("the scene did not open");
        state.PauseTiming();
        peak = std::max(peak, growth.growth());
        state.ResumeTiming();
    }
    counters(state, bytes.size(), peak);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Per side, saves first: opening replaces the scene that was built with the one read back.
    for (int side : SIDES) {
        using host::SceneFormat;
        const auto add = [side](const char* name, void (*run)(benchmark::State&, SceneFormat), SceneFormat format) {
            benchmark::RegisterBenchmark(name, run, format)->Arg(side)->Unit(benchmark::kMillisecond)->UseRealTime();
        };
        add("AsciiSceneSave", save, SceneFormat::Ascii);
        add("AsciiSceneSave_baseline", save, SceneFormat::Binary);
        add("AsciiSceneOpen", open, SceneFormat::Ascii);
        add("AsciiSceneOpen_baseline", open, SceneFormat::Binary);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
