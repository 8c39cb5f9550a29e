// Sparse plug storage on the skin cluster's shape: one "weightList" element per vertex, each with
// a sparse "weights" row of four influences. Writes go through MPlug one element at a time, as
// plug-level code does; the baselines write and read the same doubles in a flat buffer.

#include <host/NodeTypes.h>
#include <host/Scene.h>

#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnNumericAttribute.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Logical indices of the four influences each row holds; every row gets exactly these, so the
// items figures multiply the vertex count by 4.
const unsigned int kInfluences[] = {3, 7, 12, 15};

// The compound array attribute and its child double array that together form the sparse per-vertex
// rows.
struct Rows {
    MObject weightList, weights;
};

Rows& rows()
{
    // Made once, on the first call, so the attributes are created and the node type defined a
    // single time however many benchmarks ask for them.
    static Rows r = [] {
        Rows made;
        MFnNumericAttribute num;
        MFnCompoundAttribute comp;
        made.weights = num.create("weights", "w", MFnNumericData::kDouble, 0.0);
        num.setArray(true);
        made.weightList = comp.create("weightList", "wl");
        comp.addChild(made.weights);
        comp.setArray(true);
        host::defineNodeType("benchRows", MTypeId(0x7F00B001), {made.weightList});
        return made;
    }();
    return r;
}

// One plug is moved from vertex to vertex by logical index instead of building a new plug each
// time; 10,000 vertices give 40,000 single-element writes of 0.25.
void write(const MObject& node, unsigned int vertices)
{
    MPlug list(node, rows().weightList);
    for (unsigned int v = 0; v < vertices; ++v) {
        list.selectAncestorLogicalIndex(v, rows().weightList);
        MPlug row = list.child(rows().weights);
        for (unsigned int l : kInfluences)
            row.elementByLogicalIndex(l).setValue(0.25);
    }
}

void BM_WeightRowsWrite(benchmark::State& state)
{
    const unsigned int vertices = unsigned(state.range(0));
    for (auto _ : state) {
        // A new scene and node are made outside the timed part, so every timed write fills an
        // empty node rather than overwriting the last iteration's elements.
        state.PauseTiming();
        host::newScene();
        MObject node = host::createNode("benchRows");
        state.ResumeTiming();
        write(node, vertices);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vertices * 4);
}

void BM_WeightRowsWrite_baseline(benchmark::State& state)
{
    // Four doubles a vertex, the same cells that the plug write sets.
    const size_t n = size_t(state.range(0)) * 4;
    for (auto _ : state) {
        std::vector<double> values(n);
        for (size_t i = 0; i < n; ++i)
            values[i] = 0.25;
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_WeightRowsRead(benchmark::State& state)
{
    const unsigned int vertices = unsigned(state.range(0));
    // The node is filled once before the loop; only reading is timed.
    host::newScene();
    MObject node = host::createNode("benchRows");
    write(node, vertices);
    MPlug list(node, rows().weightList);
    for (auto _ : state) {
        double sum = 0;
        const unsigned int count = list.numElements();
        // Physical indices visit only the elements that exist, so the rows hold 4 elements each
        // and the sum is vertices × 4 × 0.25.
        for (unsigned int p = 0; p < count; ++p) {
            MPlug row = list.elementByPhysicalIndex(p).child(rows().weights);
            const unsigned int k = row.numElements();
            for (unsigned int i = 0; i < k; ++i)
                sum += row.elementByPhysicalIndex(i).asDouble();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vertices * 4);
}

void BM_WeightRowsRead_baseline(benchmark::State& state)
{
    std::vector<double> values(size_t(state.range(0)) * 4, 0.25);
    for (auto _ : state) {
        double sum = 0;
        for (double v : values)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values.size()));
}

} // namespace

// Ten and a hundred times the vertices, so the times show how each path grows with the row count.
BENCHMARK(BM_WeightRowsWrite)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeightRowsWrite_baseline)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeightRowsRead)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeightRowsRead_baseline)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
