// The layer data stream of one layer of 40 influences on 250k vertices (about 80 MB), written and
// read back as a scene save and load do, each beside a memcpy of the stream's bytes:
// "StreamWrite" is SkinLayerData::saveManager into a stream over a buffer kept between iterations;
// "StreamRead" is SkinLayerData::loadManager of those bytes into a new manager of the same vertex
// count, with its flattener held suspended so that the mix which ends a load is not timed. The host
// thread pool runs, as it does once the plug-in is loaded.

#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "nodes/SkinLayerData.h"
#include "support/MemcpyBaseline.h"
#include "support/RandomWeights.h"

#include <maya/MThreadPool.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

const unsigned INFLUENCES = 40;
const unsigned VERTICES = 250000;

// An output stream buffer over a vector that keeps its storage between uses.
class VectorBuffer : public std::streambuf {
public:
    void rewind() { bytes.clear(); }
    const std::vector<char>& data() const { return bytes; }

protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof())
            bytes.push_back(static_cast<char>(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        bytes.insert(bytes.end(), s, s + n);
        return n;
    }

private:
    std::vector<char> bytes;
};

struct StoredLayer {
    StoredLayer()
    {
        MThreadPool::init();
        manager.setMeshVertCount(VERTICES);
        Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
        SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        layer->setParent(manager.getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
        layer->weights.resize(VERTICES, INFLUENCES, false);
        fillRandomWeights(*layer, VERTICES, INFLUENCES, 3);
        std::ostream out(&buffer);
        SkinLayerData::saveManager(manager, out);
        bytes.assign(buffer.data().begin(), buffer.data().end());
    }
    SkinLayerManager manager;
    VectorBuffer buffer;
    std::string bytes;
};

StoredLayer& storedLayer()
{
    static StoredLayer stored;
    return stored;
}

void StreamWrite(benchmark::State& state)
{
    StoredLayer& stored = storedLayer();
    for (auto _ : state) {
        stored.buffer.rewind();
        std::ostream out(&stored.buffer);
        SkinLayerData::saveManager(stored.manager, out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.bytes.size()));
}

void StreamRead(benchmark::State& state)
{
    StoredLayer& stored = storedLayer();
    for (auto _ : state) {
        state.PauseTiming();
        auto manager = std::make_unique<SkinLayerManager>();
        manager->setMeshVertCount(VERTICES);
        manager->getFlattener().suspend();
        state.ResumeTiming();
        if (!SkinLayerData::loadManager(*manager, stored.bytes.data(), stored.bytes.size(), 7))
            state.SkipWithError("the stream was refused");
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.bytes.size()));
}

void memcpyOfTheStream(benchmark::State& state)
{
    const std::string& bytes = storedLayer().bytes;
    memcpyBaseline(state, bytes.data(), bytes.size());
}

BENCHMARK(StreamWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(memcpyOfTheStream)->Name("StreamWrite_baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StreamRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(memcpyOfTheStream)->Name("StreamRead_baseline")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
