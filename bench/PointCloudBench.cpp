// The volume point cloud of the engines (ClusteredPointCloud): radius queries with the radius equal
// to the cell size, as the neighbour search asks them: at the stored points of a slightly jittered
// grid of unit spacing, in the order they were added (vertex order), with radius 1.5 (about 8 points
// found a query). "RadiusQuery" is a cloud of
// 1M points; its baseline is the same queries on a 10k-point cloud of the same density, so the
// ratio shows how a query grows with the cloud: the 27 cell look-ups in the ordered map cost
// log(cells), measured at about 1.3 times as much at 100 times the cells; a ratio near 100 would be a scan of
// the whole cloud. "Build" fills a 1M-point cloud beside a 100k-point one (n log n: about 12).

#include "engines/ClusteredPointCloud.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

const double RADIUS = 1.5;

std::vector<MPoint> gridPoints(unsigned side)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> jitter(-0.1, 0.1);
    std::vector<MPoint> points;
    points.reserve(std::size_t(side) * side);
    for (unsigned x = 0; x < side; ++x)
        for (unsigned y = 0; y < side; ++y)
            points.emplace_back(x + jitter(random), y + jitter(random), jitter(random));
    return points;
}

std::unique_ptr<ClusteredPointCloud> buildCloud(const std::vector<MPoint>& points)
{
    std::unique_ptr<ClusteredPointCloud> cloud(new ClusteredPointCloud(RADIUS));
    cloud->setCapacity(static_cast<unsigned>(points.size()));
    for (const MPoint& point : points)
        cloud->addPoint(const_cast<MPoint*>(&point), point);
    return cloud;
}

struct QueryScene {
    explicit QueryScene(unsigned side) : points(gridPoints(side)), cloud(buildCloud(points)) {}
    std::vector<MPoint> points;
    std::unique_ptr<ClusteredPointCloud> cloud;
};

void radiusQueries(benchmark::State& state, QueryScene& scene)
{
    const std::size_t count = scene.points.size();
    std::size_t next = 0, found = 0;
    for (auto _ : state) {
        IPointCloud::IPointIterator* it = scene.cloud->getNearbyVerts(RADIUS, scene.points[next]);
        while (it->next())
            ++found;
        next = (next + 1) % count;
    }
    benchmark::DoNotOptimize(found);
    state.counters["found"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}

void RadiusQuery(benchmark::State& state)
{
    static QueryScene scene(1000); // 1M points
    radiusQueries(state, scene);
}
BENCHMARK(RadiusQuery)->Unit(benchmark::kNanosecond);

void RadiusQuery_baseline(benchmark::State& state)
{
    static QueryScene scene(100); // 10k points
    radiusQueries(state, scene);
}
BENCHMARK(RadiusQuery_baseline)->Unit(benchmark::kNanosecond);

void build(benchmark::State& state, unsigned side)
{
    const std::vector<MPoint> points = gridPoints(side);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildCloud(points));
}

void Build(benchmark::State& state)
{
    build(state, 1000); // 1M points
}
BENCHMARK(Build)->Unit(benchmark::kMillisecond);

void Build_baseline(benchmark::State& state)
{
    build(state, 316); // 99,856 points
}
BENCHMARK(Build_baseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
