/*
 * Tests ClusteredPointCloud, which sorts points into cubic cells of a given size and answers
 * radius queries through an iterator. The Cloud helper stores each point's index as its data and
 * keeps the positions, so every query can be checked against a brute-force scan. Random clouds and
 * border grids are compared in full. Further cases fix the rules: the distance bound is strict and
 * only adjacent cells are searched. Results come cell by cell with the newest point first, and one
 * iterator is shared by all queries. Capacity must be set before points are added, and extreme or
 * NaN coordinates are clamped into border cells.
 */
#include "engines/ClusteredPointCloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Points of a test cloud carry their own position in `points` as data.
struct Cloud {
    // Capacity is set before the first addPoint, because it cannot change once a point is added
    // and adding past it throws.
    Cloud(double clusterSize, std::vector<MPoint> given) : cloud(clusterSize), points(std::move(given))
    {
        cloud.setCapacity(static_cast<unsigned>(points.size()));
        for (std::size_t i = 0; i < points.size(); ++i)
            cloud.addPoint(tag(i), points[i]);
    }

    // The data is offset by one so that point 0 does not carry a null pointer; untag subtracts it
    // again.
    static void* tag(std::size_t i) { return reinterpret_cast<void*>(i + 1); }
    static std::size_t untag(void* data) { return reinterpret_cast<std::size_t>(data) - 1; }

    // What the query yields, in order, with the distances it reports.
    std::vector<std::pair<std::size_t, double>> query(double radius, MPoint center)
    {
        std::vector<std::pair<std::size_t, double>> found;
        // This is the cloud's shared iterator (see the nested-query test), so it is not deleted
        // here, and another query would reset it.
        IPointCloud::IPointIterator* it = cloud.getNearbyVerts(radius, center);
        while (it->next())
            found.emplace_back(untag(it->getData()), it->getDistance());
        EXPECT_FALSE(it->next()) << "an exhausted query stays exhausted";
        return found;
    }

    std::vector<std::size_t> queryIndices(double radius, MPoint center)
    {
        std::vector<std::size_t> found;
        for (auto& hit : query(radius, center))
            found.push_back(hit.first);
        return found;
    }

    // The strict comparison matches the query's exclusion of points exactly at the radius. Results
    // come in ascending index order, so query results are sorted before being compared.
    std::vector<std::size_t> bruteForce(double radius, MPoint center) const
    {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < points.size(); ++i)
            if (points[i].distanceTo(center) < radius)
                found.push_back(i);
        return found;
    }

    ClusteredPointCloud cloud;
    std::vector<MPoint> points;
};

// Each coordinate is drawn uniformly from -extent up to extent.
std::vector<MPoint> randomPoints(std::mt19937& random, std::size_t count, double extent)
{
    std::uniform_real_distribution<double> coordinate(-extent, extent);
    std::vector<MPoint> points;
    for (std::size_t i = 0; i < count; ++i)
        points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
    return points;
}

std::vector<std::size_t> sorted(std::vector<std::size_t> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

} // namespace

TEST(ClusteredPointCloud, RadiusQueriesMatchBruteForceOnRandomClouds)
{
    struct Case {
        std::size_t points;
        double extent;
        double clusterSize;
        double radius;
    };
    // Every radius is at most the cell size, because a query only looks into adjacent cells; a
    // wider radius would rightly differ from brute force. Radius 0 expects no hits, and an extent
    // of 0.01 packs all 500 points into a few cells.
    const Case cases[] = {
        {1, 1.0, 0.5, 0.5},        {200, 1.0, 0.3, 0.3},     {2000, 5.0, 0.7, 0.7},
        {2000, 5.0, 0.7, 0.35},    {500, 0.01, 1.0, 1.0},    {3000, 100.0, 2.5, 2.5},
        {1000, 1.0, 0.05, 0.05},   {1000, 2.0, 0.2, 0.0},
    };
    // A fixed seed makes any failing case reproducible.
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points within " << c.extent << ", cell "
                                        << c.clusterSize << ", radius " << c.radius);
        Cloud cloud(c.clusterSize, randomPoints(random, c.points, c.extent));
        // Queries at random places and at the stored points themselves.
        std::vector<MPoint> centers = randomPoints(random, 100, c.extent * 1.2);
        for (std::size_t i = 0; i < cloud.points.size(); i += 17)
            centers.push_back(cloud.points[i]);
        for (const MPoint& center : centers) {
            auto hits = cloud.query(c.radius, center);
            std::vector<std::size_t> found;
            for (auto& hit : hits) {
                // The distance the iterator reports must equal the true distance of the point it
                // returns.
                EXPECT_DOUBLE_EQ(hit.second, cloud.points[hit.first].distanceTo(center));
                found.push_back(hit.first);
            }
            ASSERT_EQ(sorted(found), cloud.bruteForce(c.radius, center));
        }
    }
}

TEST(ClusteredPointCloud, PointsOnCellBordersAreFoundFromEitherSide)
{
    // A grid whose points lie exactly on cell borders, queried with the cell size as radius (the
    // engine's use) from the grid points, the cell centres and just beside the borders.
    const double size = 0.25;
    std::vector<MPoint> grid;
    for (int x = -3; x <= 3; ++x)
        for (int y = -3; y <= 3; ++y)
            for (int z = -2; z <= 2; ++z)
                grid.emplace_back(x * size, y * size, z * size);
    Cloud cloud(size, grid);
    std::vector<MPoint> centers;
    for (const MPoint& p : grid) {
        centers.push_back(p);
        // This centre is the middle of the cell whose lowest corner is p.
        centers.emplace_back(p.x + size / 2, p.y + size / 2, p.z + size / 2);
        // This centre is moved 1e-12 across the border, so it falls in the neighbouring cell while
        // staying next to p.
        centers.emplace_back(p.x - 1e-12, p.y + 1e-12, p.z);
        // This centre sits just short of the far borders in x and y, almost one full cell from p.
        centers.emplace_back(p.x + 0.999 * size, p.y - 0.999 * size, p.z + 0.5 * size);
    }
    for (const MPoint& center : centers)
        ASSERT_EQ(sorted(cloud.queryIndices(size, center)), cloud.bruteForce(size, center))
            << center.x << " " << center.y << " " << center.z;
}

TEST(ClusteredPointCloud, WorkedCases)
{
    // (-0.5, 0.2, 0) lies in cell (-1, 0, 0) and is found from (0.1, 0.2, 0) at distance 0.6.
    Cloud cloud(1.0, {MPoint(-0.5, 0.2, 0.0)});
    ClusterIndex index;
    // Cell indices round down rather than toward zero, so -0.5 with cell size 1 gives -1 where
    // truncation would give 0.
    cloud.cloud.getClusterIndexByCoords(MPoint(-0.5, 0.2, 0.0), index);
    EXPECT_EQ(index.x, -1);
    EXPECT_EQ(index.y, 0);
    EXPECT_EQ(index.z, 0);
    auto hits = cloud.query(1.0, MPoint(0.1, 0.2, 0.0));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].second, 0.6, 1e-12);

    // A point at exactly the radius is not returned; radius 0 returns nothing, not even the point
    // itself.
    Cloud exact(1.0, {MPoint(0.5, 0, 0), MPoint(0, 0, 0)});
    EXPECT_EQ(exact.queryIndices(0.5, MPoint(0, 0, 0)), std::vector<std::size_t>{1});
    // Distance 0 is not below radius 0, so even a coincident point is excluded.
    EXPECT_TRUE(exact.queryIndices(0.0, MPoint(0, 0, 0)).empty());
}

TEST(ClusteredPointCloud, ResultsComeCellByCellNewestPointFirst)
{
    // A, B in one cell, C in the cell below in x, which is visited first.
    Cloud cloud(1.0, {MPoint(0.2, 0.2, 0.2), MPoint(0.7, 0.7, 0.7), MPoint(-0.4, 0.5, 0.5)});
    // C's cell, at x index -1, is visited first. Within the shared cell, B, added after A, comes
    // before A.
    EXPECT_EQ(cloud.queryIndices(1.0, MPoint(0.5, 0.5, 0.5)), (std::vector<std::size_t>{2, 1, 0}));
}

TEST(ClusteredPointCloud, EmptyCloudsAndFreshIteratorsYieldNothing)
{
    ClusteredPointCloud never(1.0);
    EXPECT_TRUE(Cloud(1.0, {}).queryIndices(1.0, MPoint()).empty());

    // Before any query the cloud's iterator is exhausted; a query far from every point too.
    Cloud cloud(1.0, {MPoint(0, 0, 0)});
    // The far centre has no points in its own or adjacent cells, and once exhausted the iterator
    // keeps returning false.
    IPointCloud::IPointIterator* it = cloud.cloud.getNearbyVerts(1.0, MPoint(10, 10, 10));
    EXPECT_FALSE(it->next());
    EXPECT_FALSE(it->next());
}

TEST(ClusteredPointCloud, AQueryOnlyLooksIntoTheAdjacentCells)
{
    // Within the radius but two cells away: not returned (the engine never queries wider).
    Cloud cloud(1.0, {MPoint(2.5, 0.5, 0.5), MPoint(1.5, 0.5, 0.5)});
    // Point 0 at x 2.5 is in cell 2, two cells from the centre's cell 0. It is missed although its
    // distance of 2 is within radius 3.
    EXPECT_EQ(cloud.queryIndices(3.0, MPoint(0.5, 0.5, 0.5)), std::vector<std::size_t>{1});
}

TEST(ClusteredPointCloud, ANestedQueryTakesOverTheSharedIterator)
{
    Cloud cloud(1.0, {MPoint(0.1, 0, 0), MPoint(0.2, 0, 0), MPoint(5.1, 0, 0), MPoint(5.2, 0, 0)});
    // The first hit is point 1, the newer of the two points in the origin's cell.
    IPointCloud::IPointIterator* outer = cloud.cloud.getNearbyVerts(1.0, MPoint(0, 0, 0));
    ASSERT_TRUE(outer->next());
    EXPECT_EQ(Cloud::untag(outer->getData()), 1u);
    IPointCloud::IPointIterator* inner = cloud.cloud.getNearbyVerts(1.0, MPoint(5, 0, 0));
    // A second query returns the same iterator and restarts it. The outer loop then yields the
    // inner query's hits, 3 before 2.
    EXPECT_EQ(inner, outer);
    std::vector<std::size_t> rest;
    while (outer->next())
        rest.push_back(Cloud::untag(outer->getData()));
    EXPECT_EQ(rest, (std::vector<std::size_t>{3, 2}));
    EXPECT_FALSE(outer->next());
}

// Capacity may be reset while the cloud is empty, but after a point it throws logic_error. Adding
// past the capacity throws length_error and leaves the count at 2, and a cloud with no capacity
// throws on its first point.
TEST(ClusteredPointCloud, CapacityIsSetOnceBeforeThePointsAndNeverOverrun)
{
    ClusteredPointCloud cloud(1.0);
    cloud.setCapacity(1);
    cloud.setCapacity(2); // nothing added yet: replaces the array
    cloud.addPoint(nullptr, MPoint(0, 0, 0));
    try {
        cloud.setCapacity(10);
        FAIL() << "a second capacity after a point was accepted";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot set another capacity");
    }
    cloud.addPoint(nullptr, MPoint(0.5, 0, 0));
    EXPECT_THROW(cloud.addPoint(nullptr, MPoint(0.7, 0, 0)), std::length_error);
    EXPECT_EQ(cloud.getPointCount(), 2u);
    int found = 0;
    for (IPointCloud::IPointIterator* it = cloud.getNearbyVerts(1.0, MPoint()); it->next();)
        ++found;
    EXPECT_EQ(found, 2);

    ClusteredPointCloud unsized(1.0);
    EXPECT_THROW(unsized.addPoint(nullptr, MPoint()), std::length_error);
}

// With cell size 1, 3e9 exceeds the int32 range, so its index clamps to the maximum and -3e9 to
// the minimum. NaN falls into index 0. The infinite point shares the top border cell but is
// infinitely far, so only points 0 and 1, 0.5 apart, are found there.
TEST(ClusteredPointCloud, CoordinatesBeyondTheCellRangeShareTheBorderCells)
{
    const double huge = 3e9, inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Cloud cloud(1.0, {MPoint(huge, 0, 0), MPoint(huge + 0.5, 0, 0), MPoint(-huge, 0, -huge),
                      MPoint(inf, 0, 0), MPoint(nan, 0, 0), MPoint(0.25, 0, 0)});
    ClusterIndex index;
    cloud.cloud.getClusterIndexByCoords(MPoint(huge, -huge, nan), index);
    EXPECT_EQ(index.x, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(index.y, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(index.z, 0);
    EXPECT_EQ(sorted(cloud.queryIndices(1.0, MPoint(huge, 0, 0))), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(cloud.queryIndices(1.0, MPoint(-huge, 0, -huge)), std::vector<std::size_t>{2});
    // The NaN point shares cell 0 with the ordinary one but is never within any radius.
    EXPECT_EQ(cloud.queryIndices(1.0, MPoint(0, 0, 0)), std::vector<std::size_t>{5});
    // NaN distances fail every comparison, so a NaN centre finds nothing.
    EXPECT_TRUE(cloud.queryIndices(1.0, MPoint(nan, nan, nan)).empty());
}
