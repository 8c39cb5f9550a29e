// The host surfaces on the plug-in's hot paths, on 1M-vertex meshes, each beside a memcpy of the
// bytes it reads and writes ("X/n" pairs with "X_baseline/n", see scripts/bench):
//   ClosestPointTable     every vertex mirrored across X, through one MMeshIntersector (serial,
//                         and spread over 8 threads as the mirror table is);
//   ClosestPointTreeBuild the acceleration tree that MMeshIntersector::create needs;
//   SetWeights            MFnSkinCluster::setWeights of every vertex × 8 influences, without and
//                         with old values.

#include "geometry/ClosestPointTree.h"
#include "geometry/MeshData.h"

#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MMeshIntersector.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Sets the joint count, the bound skin's maxInfluences and the width of each vertex's row in the
// setWeights values. With 1,000,000 vertices that is 8,000,000 doubles, or 64,000,000 bytes per
// write.
constexpr int kInfluences = 8;

// A sphere of 1000 × 1001 subdivisions: 1,000,002 vertices, exactly symmetric across X.
struct MirrorFixture {
    MObject shape;
    MPointArray points;
    MMeshIntersector intersector;

    // Reads the points once and creates the intersector over the shape here, so the timed loops
    // only query. The table, its baseline and the tree build all share this one sphere.
    MirrorFixture()
    {
        host::SphereOptions options;
        options.subdivisionsAxis = 1000;
        options.subdivisionsHeight = 1001;
        shape = host::polySphere(options).shape;
        MFnMesh(shape).getPoints(points);
        intersector.create(shape);
    }
};

MirrorFixture& mirror()
{
    // Built on the first call, which each figure makes before its timed loop. The sphere's
    // creation is therefore never timed, and later figures reuse it.
    static MirrorFixture fixture;
    return fixture;
}

// What the table keeps for one mirrored vertex. The baseline copies n of these, so its writes
// match the table's in size.
struct TableEntry {
    int face, triangle;
    MFloatPoint point;
};

// Fills table[begin, end) with the closest point to each vertex's reflection (x negated). Each
// caller writes only its own indices, so the threads can share one table without overlap.
void mirrorRange(const MirrorFixture& f, unsigned begin, unsigned end, std::vector<TableEntry>& table)
{
    MPointOnMesh hit;
    for (unsigned i = begin; i < end; ++i) {
        const MPoint& p = f.points[i];
        f.intersector.getClosestPoint(MPoint(-p.x, p.y, p.z), hit);
        table[i] = {hit.faceIndex(), hit.triangleIndex(), hit.getPoint()};
    }
}

void ClosestPointTable(benchmark::State& state)
{
    const MirrorFixture& f = mirror();
    const unsigned n = f.points.length();
    // A value of 1 runs serially on the benchmark's own thread; any other value spawns that many
    // workers.
    const unsigned threads = unsigned(state.range(1));
    std::vector<TableEntry> table(n);
    for (auto _ : state) {
        if (threads == 1) {
            mirrorRange(f, 0, n, table);
        } else {
            std::vector<std::thread> workers;
            for (unsigned t = 0; t < threads; ++t)
                workers.emplace_back([&, t] { mirrorRange(f, n * t / threads, n * (t + 1) / threads, table); });
            // The workers are created and joined inside each iteration, so their start-up cost is
            // part of the figure.
            for (std::thread& w : workers)
                w.join();
        }
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

// The table's reads (the points) and writes (the entries).
void ClosestPointTable_baseline(benchmark::State& state)
{
    const MirrorFixture& f = mirror();
    const unsigned n = f.points.length();
    // The points are copied into a plain vector first, so that each iteration's memcpy reads
    // contiguous storage of the same size as the table's reads.
    std::vector<MPoint> source(&f.points[0], &f.points[0] + n), copy(n);
    std::vector<TableEntry> table(n), entries(n);
    for (auto _ : state) {
        std::memcpy(copy.data(), source.data(), n * sizeof(MPoint));
        std::memcpy(entries.data(), table.data(), n * sizeof(TableEntry));
        benchmark::DoNotOptimize(copy.data());
        benchmark::DoNotOptimize(entries.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void ClosestPointTreeBuild(benchmark::State& state)
{
    // The geometry is extracted before the loop, so only the tree's construction is timed.
    const auto mesh = host::meshGeometry(mirror().shape);
    for (auto _ : state) {
        host::ClosestPointTree tree(mesh->points(), mesh->topology());
        benchmark::DoNotOptimize(&tree);
    }
    // Items count triangles rather than vertices, since the tree is built over triangles.
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh->topology().numTriangles());
}

// The build's input: the points and the face-vertex table.
void ClosestPointTreeBuild_baseline(benchmark::State& state)
{
    const auto mesh = host::meshGeometry(mirror().shape);
    std::vector<host::Vec3> points(mesh->points().size());
    std::vector<int> connects(mesh->topology().connects().size());
    for (auto _ : state) {
        std::memcpy(points.data(), mesh->points().data(), points.size() * sizeof(host::Vec3));
        std::memcpy(connects.data(), mesh->topology().connects().data(), connects.size() * sizeof(int));
        benchmark::DoNotOptimize(points.data());
        benchmark::DoNotOptimize(connects.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh->topology().numTriangles());
}

// A 999 × 999 plane (1,000,000 vertices) bound to 8 joints, every row holding all 8.
struct SkinFixture {
    MObject skin;
    MDagPath shape;
    MObject everyVertex;
    MIntArray influences;
    MDoubleArray values;

    SkinFixture()
    {
        host::PlaneOptions options;
        options.width = 10;
        options.height = 10;
        options.subdivisionsX = 999;
        options.subdivisionsY = 999;
        const host::MeshNodes plane = host::polyPlane(options);
        std::vector<MObject> joints;
        MObject parent;
        for (int j = 0; j < kInfluences; ++j) {
            // Names the joints joint1..joint8 and parents each to the previous one. They are
            // spaced along x from −5 (j = 0) to 5 (j = 7), 10/7 apart, spanning the 10-unit plane.
            parent = host::createJointAt(MString("joint") + MString(std::to_string(j + 1).c_str()),
                                         parent, MPoint(-5 + 10.0 * j / (kInfluences - 1), 0, 0));
            joints.push_back(parent);
        }
        host::BindOptions bind;
        bind.maxInfluences = kInfluences;
        bind.dropoffRate = 1;
        skin = host::bindSkin(plane.shape, joints, bind);
        MDagPath::getAPathTo(plane.shape, shape);

        // The plane has 999 subdivisions per side, so n = 1000 × 1000 vertices, and values holds n
        // × 8 entries, vertex-major.
        const int n = MFnMesh(plane.shape).numVertices();
        MFnSingleIndexedComponent component;
        everyVertex = component.create(MFn::kMeshVertComponent);
        for (int v = 0; v < n; ++v)
            component.addElement(v);
        for (int j = 0; j < kInfluences; ++j)
            influences.append(j);
        values.setLength(unsigned(n * kInfluences));
        for (unsigned i = 0; i < values.length(); ++i)
            values[i] = 1.0 / kInfluences + 0.01 * double(i % 3);
    }
};

SkinFixture& skin()
{
    static SkinFixture fixture;
    return fixture;
}

void SetWeights(benchmark::State& state)
{
    SkinFixture& f = skin();
    MFnSkinCluster fn(f.skin);
    // The old values' array is sized once, as a caller reusing its buffer would.
    MDoubleArray* old = state.range(1) ? new MDoubleArray(f.values.length()) : nullptr;
    for (auto _ : state) {
        // Passes normalize as false, so the values are written as given. old is filled only when
        // it is non-null, reusing the same array each iteration.
        fn.setWeights(f.shape, f.everyVertex, f.influences, f.values, false, old);
        benchmark::ClobberMemory();
    }
    delete old;
    // Counts only the bytes written, even when old values are also returned.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.values.length() * sizeof(double)));
}

// The values written (and, with old values, the values read) as one memcpy each.
void SetWeights_baseline(benchmark::State& state)
{
    const SkinFixture& f = skin();
    // 8,000,000 doubles make 64,000,000 bytes per copy.
    const size_t bytes = f.values.length() * sizeof(double);
    std::vector<double> rows(f.values.length()), old(f.values.length());
    for (auto _ : state) {
        // With old values, the previous rows are copied out first, mirroring the read setWeights
        // does before it writes.
        if (state.range(1))
            std::memcpy(old.data(), rows.data(), bytes);
        std::memcpy(rows.data(), host::arrayValues(f.values), bytes);
        benchmark::DoNotOptimize(rows.data());
        benchmark::DoNotOptimize(old.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// The first argument only labels the figures; the functions read range(1) alone.
const int64_t kMirrorVertices = 1000002;
const int64_t kSkinVertices = 1000000;

// Second argument: threads for the table, 1 = with old values for setWeights.
BENCHMARK(ClosestPointTable)->Args({kMirrorVertices, 1})->Args({kMirrorVertices, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ClosestPointTable_baseline)->Args({kMirrorVertices, 1})->Args({kMirrorVertices, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ClosestPointTreeBuild)->Arg(kMirrorVertices)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ClosestPointTreeBuild_baseline)->Arg(kMirrorVertices)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SetWeights)->Args({kSkinVertices, 0})->Args({kSkinVertices, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SetWeights_baseline)->Args({kSkinVertices, 0})->Args({kSkinVertices, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
