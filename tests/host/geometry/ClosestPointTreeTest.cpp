// The closest-point tree against testing every triangle, on the primitives, a triangle soup with
// duplicates and degenerate triangles, far-off coordinates, a triangle spanning many cells of the
// tree's grid, many triangles meeting in one cell, from several threads at once, and built on one
// thread or several.

#include "geometry/ClosestPointTree.h"
#include "geometry/PolyPrimitives.h"

#include <host/Threads.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

using host::ClosestPointTree;
using host::MeshGeometry;
using host::Vec3;

namespace {

// Every fan triangle in face order; a later triangle wins only when strictly closer.
bool bruteForce(const MeshGeometry& mesh, const Vec3& p, double maxDistance,
                ClosestPointTree::Hit& hit)
{
    double best2 = maxDistance * maxDistance;
    bool found = false;
    const auto& topo = mesh.topology();
    for (int f = 0; f < topo.numPolygons(); ++f) {
        const auto face = topo.faceVertices(f);
        for (int t = 0; t + 2 < face.size(); ++t) {
            const auto q = host::closestPointOnTriangle(p, mesh.points()[size_t(face[0])],
                                                        mesh.points()[size_t(face[t + 1])],
                                                        mesh.points()[size_t(face[t + 2])]);
            if (q.distance2 < best2 || (!found && q.distance2 == best2)) {
                best2 = q.distance2;
                hit.closest = q;
                hit.face = f;
                hit.triangle = t;
                found = true;
            }
        }
    }
    return found;
}

std::shared_ptr<MeshGeometry> make(std::shared_ptr<MeshGeometry> mesh, const std::string& error)
{
    EXPECT_TRUE(mesh) << error;
    return mesh;
}

// Random triangles and quads in a unit box, some of them repeated (exact ties) and some
// degenerate (a repeated corner position, collinear corners).
std::shared_ptr<MeshGeometry> soup(std::mt19937& rng, int faces)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Vec3> points;
    std::vector<int> counts, connects;
    for (int f = 0; f < faces; ++f) {
        const int n = 3 + f % 2;
        const int base = int(points.size());
        const Vec3 centre{unit(rng), unit(rng), unit(rng)};
        for (int k = 0; k < n; ++k)
            points.push_back(centre + Vec3{unit(rng), unit(rng), unit(rng)} * 0.2);
        if (f % 7 == 3)
            points[size_t(base + 1)] = points[size_t(base)];
        if (f % 11 == 5)
            points[size_t(base + 2)] = (points[size_t(base)] + points[size_t(base + 1)]) * 0.5;
        counts.push_back(n);
        for (int k = 0; k < n; ++k)
            connects.push_back(base + k);
        if (f % 5 == 0) { // the same face again, later
            counts.push_back(n);
            for (int k = 0; k < n; ++k)
                connects.push_back(base + k);
        }
    }
    std::string error;
    return make(MeshGeometry::create(points, counts, connects, error), error);
}

void expectSame(const ClosestPointTree::Hit& expected, const ClosestPointTree::Hit& actual,
                const Vec3& p)
{
    EXPECT_EQ(actual.face, expected.face) << p.x << " " << p.y << " " << p.z;
    EXPECT_EQ(actual.triangle, expected.triangle) << p.x << " " << p.y << " " << p.z;
    EXPECT_EQ(actual.closest.distance2, expected.closest.distance2);
    EXPECT_EQ(actual.closest.point, expected.closest.point);
}

} // namespace

TEST(ClosestPointOnTriangle, EachRegionOfTheUnitTriangle)
{
    const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    struct Case {
        const char* region;
        Vec3 p, expected;
        double distance2, baryA, baryB;
    };
    const Case cases[] = {
        {"interior", {0.25, 0.25, 1}, {0.25, 0.25, 0}, 1, 0.5, 0.25},
        {"corner a", {-1, -1, 0}, {0, 0, 0}, 2, 1, 0},
        {"corner b", {2, -1, 0}, {1, 0, 0}, 2, 0, 1},
        {"corner c", {-0.5, 3, 0}, {0, 1, 0}, 4.25, 0, 0},
        {"side ab", {0.5, -1, 3}, {0.5, 0, 0}, 10, 0.5, 0.5},
        {"side bc", {1, 1, 0}, {0.5, 0.5, 0}, 0.5, 0, 0.5},
        {"side ca", {-1, 0.5, 0}, {0, 0.5, 0}, 1, 0.5, 0},
    };
    for (const Case& k : cases) {
        const auto q = host::closestPointOnTriangle(k.p, a, b, c);
        EXPECT_NEAR(q.point.x, k.expected.x, 1e-15) << k.region;
        EXPECT_NEAR(q.point.y, k.expected.y, 1e-15) << k.region;
        EXPECT_NEAR(q.point.z, k.expected.z, 1e-15) << k.region;
        EXPECT_NEAR(q.distance2, k.distance2, 1e-15) << k.region;
        EXPECT_NEAR(q.baryA, k.baryA, 1e-15) << k.region;
        EXPECT_NEAR(q.baryB, k.baryB, 1e-15) << k.region;
    }

    const auto point = host::closestPointOnTriangle({3, 4, 5}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1});
    EXPECT_EQ(point.point, (Vec3{1, 1, 1}));
    const auto line = host::closestPointOnTriangle({1.5, 1, 0}, a, b, {2, 0, 0});
    EXPECT_NEAR(line.point.x, 1.5, 1e-15);
    EXPECT_NEAR(line.distance2, 1.0, 1e-15);
}

TEST(ClosestPointOnTriangle, NoSampleOfTheTriangleIsCloser)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int round = 0; round < 200; ++round) {
        const Vec3 a{unit(rng), unit(rng), unit(rng)}, b{unit(rng), unit(rng), unit(rng)},
            c{unit(rng), unit(rng), unit(rng)}, p{2 * unit(rng), 2 * unit(rng), 2 * unit(rng)};
        const auto q = host::closestPointOnTriangle(p, a, b, c);
        // The weights describe the point, and lie on the triangle.
        const double wc = 1.0 - q.baryA - q.baryB;
        const Vec3 rebuilt = a * q.baryA + b * q.baryB + c * wc;
        EXPECT_NEAR(host::length(rebuilt - q.point), 0.0, 1e-12);
        EXPECT_GE(q.baryA, -1e-12);
        EXPECT_GE(q.baryB, -1e-12);
        EXPECT_GE(wc, -1e-12);
        const int n = 40;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; i + j <= n; ++j) {
                const Vec3 s = a * (double(i) / n) + b * (double(j) / n) + c * (double(n - i - j) / n);
                EXPECT_LE(q.distance2, host::length2(p - s) + 1e-12);
            }
    }
}

TEST(ClosestPointTree, SameAnswerAsTestingEveryTriangle)
{
    std::mt19937 rng(12345);
    std::string error;
    auto far = host::makeSphere(3, 12, 9, error);
    ASSERT_TRUE(far);
    std::vector<Vec3> moved = far->points();
    for (Vec3& p : moved)
        p = p + Vec3{1e6, -2e6, 3e5};
    ASSERT_TRUE(far->setPoints(moved, error));
    // Beyond the float range of the tree's boxes.
    auto huge = host::makeSphere(1e39, 10, 7, error);
    ASSERT_TRUE(huge);
    // A flat plane whose zero coordinates are -0.0: boxes with a -0.0 side, queried at both zeros.
    auto signedZeros = host::makePlane(2, 2, 6, 5, error);
    ASSERT_TRUE(signedZeros);
    std::vector<Vec3> negated = signedZeros->points();
    for (Vec3& p : negated)
        for (double* c : {&p.x, &p.y, &p.z})
            if (*c == 0.0)
                *c = -0.0;
    ASSERT_TRUE(signedZeros->setPoints(negated, error));

    // The plane's faces listed backwards, each from another corner: the tie order then runs against
    // the order the faces lie in, so the earliest of the faces around a vertex is found last.
    auto plane = host::makePlane(2, 2, 8, 6, error);
    ASSERT_TRUE(plane);
    std::vector<int> counts, connects;
    for (int f = plane->numPolygons() - 1; f >= 0; --f) {
        const auto face = plane->topology().faceVertices(f);
        counts.push_back(face.size());
        for (int k = 0; k < face.size(); ++k)
            connects.push_back(face[(k + f) % face.size()]);
    }
    auto backwards = MeshGeometry::create(plane->points(), counts, connects, error);
    // A fine plane under one triangle that spans it, which no cell lists.
    auto fine = host::makePlane(2, 2, 30, 30, error);
    ASSERT_TRUE(fine);
    std::vector<Vec3> finePoints = fine->points();
    std::vector<int> fineCounts(size_t(fine->numPolygons()), 4), fineConnects;
    for (int f = 0; f < fine->numPolygons(); ++f)
        for (int corner : fine->topology().faceVertices(f))
            fineConnects.push_back(corner);
    const int base = int(finePoints.size());
    finePoints.insert(finePoints.end(), {{-1, 0.01, -1}, {1, 0.02, -1}, {0, 0.01, 1}});
    fineCounts.push_back(3);
    fineConnects.insert(fineConnects.end(), {base, base + 1, base + 2});
    auto spanned = MeshGeometry::create(finePoints, fineCounts, fineConnects, error);
    // One polygon of 150 corners: its fan triangles all meet at its first corner, in one cell.
    std::vector<Vec3> rim;
    std::vector<int> rimConnects;
    for (int k = 0; k < 150; ++k) {
        rim.push_back({std::cos(0.042 * k), std::sin(0.042 * k), 0.01 * (k % 3)});
        rimConnects.push_back(k);
    }
    auto fan = MeshGeometry::create(rim, {150}, rimConnects, error);

    const std::pair<const char*, std::shared_ptr<MeshGeometry>> meshes[] = {
        {"plane", make(host::makePlane(2, 2, 9, 7, error), error)},
        {"cylinder", make(host::makeCylinder(1, 2, 16, 3, error), error)},
        {"sphere", make(host::makeSphere(1, 20, 20, error), error)},
        {"soup", soup(rng, 300)},
        {"far sphere", far},
        {"huge sphere", huge},
        {"signed zeros", signedZeros},
        {"backwards plane", make(backwards, error)},
        {"spanned plane", make(spanned, error)},
        {"fan", make(fan, error)},
    };
    for (const auto& [name, mesh] : meshes) {
        ASSERT_TRUE(mesh);
        SCOPED_TRACE(name);
        const ClosestPointTree tree(mesh->points(), mesh->topology());
        // Random points around the mesh, and every vertex mirrored across X (exact ties where a
        // mirrored vertex is another vertex).
        std::vector<Vec3> queries;
        Vec3 lo = mesh->points()[0], hi = lo;
        for (const Vec3& p : mesh->points()) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        std::uniform_real_distribution<double> t(-0.5, 1.5);
        for (int i = 0; i < 500; ++i)
            queries.push_back({lo.x + t(rng) * (hi.x - lo.x), lo.y + t(rng) * (hi.y - lo.y),
                               lo.z + t(rng) * (hi.z - lo.z)});
        for (const Vec3& p : mesh->points())
            queries.push_back({-p.x, p.y, p.z});
        // Just off the vertices, where a point's nearest triangles are found within its cell or
        // just past it.
        std::uniform_real_distribution<double> nudge(-1e-6, 1e-6);
        const double size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
        for (const Vec3& p : mesh->points())
            queries.push_back(p + Vec3{nudge(rng), nudge(rng), nudge(rng)} * size);
        for (const Vec3& p : queries) {
            ClosestPointTree::Hit expected, actual;
            ASSERT_TRUE(bruteForce(*mesh, p, HUGE_VAL, expected));
            ASSERT_TRUE(tree.closest(p, HUGE_VAL, actual));
            expectSame(expected, actual, p);
        }
    }
}

TEST(ClosestPointTree, TiesGoToTheLowestFaceThenTriangle)
{
    // Two copies of the same quad, then a pentagon touching the quad's corner 2: a point above
    // corner 2 is equally close to all of them, and so is every point above the shared quad.
    std::string error;
    auto mesh = MeshGeometry::create({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0},
                                 {2, 2, 0}, {1.5, 2.5, 0}, {1, 2, 0}},
                                {5, 4, 4}, {2, 4, 5, 6, 7, 0, 1, 2, 3, 0, 1, 2, 3}, error);
    ASSERT_TRUE(mesh) << error;
    const ClosestPointTree tree(mesh->points(), mesh->topology());
    struct Case {
        Vec3 p;
        int face, triangle;
    };
    const Case cases[] = {
        {{1, 1, 1}, 0, 0},      // corner 2 belongs to every face; face 0 wins
        {{0.5, 0.5, 1}, 1, 0},  // on the quads' diagonal: face 1, its first triangle
        {{0.25, 0.75, 1}, 1, 1}, // inside the quads' second triangle only
        {{1.5, 2.2, -1}, 0, 1},
    };
    for (const Case& c : cases) {
        ClosestPointTree::Hit hit;
        ASSERT_TRUE(tree.closest(c.p, HUGE_VAL, hit));
        EXPECT_EQ(hit.face, c.face) << c.p.x << " " << c.p.y;
        EXPECT_EQ(hit.triangle, c.triangle) << c.p.x << " " << c.p.y;
    }
}

TEST(ClosestPointTree, MaxDistanceAndEmptyMeshes)
{
    std::string error;
    auto plane = host::makePlane(2, 2, 2, 2, error);
    ASSERT_TRUE(plane);
    const ClosestPointTree tree(plane->points(), plane->topology());
    ClosestPointTree::Hit hit;
    hit.face = 99;
    EXPECT_FALSE(tree.closest({0, 3, 0}, 2.5, hit));
    EXPECT_EQ(hit.face, 99); // untouched
    EXPECT_TRUE(tree.closest({0, 3, 0}, 3.0, hit)); // exactly at the limit counts
    EXPECT_EQ(hit.closest.distance2, 9.0);
    EXPECT_FALSE(tree.closest({0, 3, 0}, -1.0, hit));
    EXPECT_FALSE(tree.closest({std::nan(""), 0, 0}, HUGE_VAL, hit));

    auto bare = MeshGeometry::create({{0, 0, 0}, {1, 0, 0}}, {}, {}, error);
    ASSERT_TRUE(bare) << error;
    const ClosestPointTree empty(bare->points(), bare->topology());
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(empty.closest({0, 0, 0}, HUGE_VAL, hit));
}

TEST(ClosestPointTree, ConcurrentQueriesMatchTheSerialAnswers)
{
    std::string error;
    auto sphere = host::makeSphere(1, 64, 48, error);
    ASSERT_TRUE(sphere) << error;
    const ClosestPointTree tree(sphere->points(), sphere->topology());

    std::mt19937 rng(99);
    std::uniform_real_distribution<double> unit(-1.5, 1.5);
    std::vector<Vec3> queries(4000);
    for (Vec3& p : queries)
        p = {unit(rng), unit(rng), unit(rng)};
    std::vector<ClosestPointTree::Hit> expected(queries.size());
    for (size_t i = 0; i < queries.size(); ++i)
        ASSERT_TRUE(bruteForce(*sphere, queries[i], HUGE_VAL, expected[i]));

    const int threads = 8;
    std::vector<std::vector<ClosestPointTree::Hit>> results(threads, std::vector<ClosestPointTree::Hit>(queries.size()));
    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w)
        workers.emplace_back([&, w] {
            // Every thread answers every query, starting at a different place.
            for (size_t k = 0; k < queries.size(); ++k) {
                const size_t i = (k + size_t(w) * 500) % queries.size();
                tree.closest(queries[i], HUGE_VAL, results[size_t(w)][i]);
            }
        });
    for (auto& worker : workers)
        worker.join();
    for (int w = 0; w < threads; ++w)
        for (size_t i = 0; i < queries.size(); ++i)
            expectSame(expected[i], results[size_t(w)][i], queries[i]);
}

TEST(ClosestPointTree, BuiltOnSeveralThreadsItAnswersAsBuiltOnOne)
{
    // Large enough for the build to split its work: its tree and cells are then made in parts.
    std::string error;
    auto plane = host::makePlane(2, 2, 300, 300, error);
    ASSERT_TRUE(plane) << error;
    host::setThreadCount(1);
    const ClosestPointTree serial(plane->points(), plane->topology());
    host::setThreadCount(8);
    const ClosestPointTree parallel(plane->points(), plane->topology());
    host::setThreadCount(0);

    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-1.2, 1.2);
    std::vector<Vec3> queries;
    for (size_t v = 0; v < plane->points().size(); v += 97) {
        const Vec3& p = plane->points()[v];
        queries.push_back({-p.x, p.y, p.z});
    }
    for (int i = 0; i < 300; ++i)
        queries.push_back({unit(rng), 0.1 * unit(rng), unit(rng)});
    for (size_t i = 0; i < queries.size(); ++i) {
        ClosestPointTree::Hit one, several;
        ASSERT_TRUE(serial.closest(queries[i], HUGE_VAL, one));
        ASSERT_TRUE(parallel.closest(queries[i], HUGE_VAL, several));
        expectSame(one, several, queries[i]);
        if (i % 10 == 0) {
            ClosestPointTree::Hit expected;
            ASSERT_TRUE(bruteForce(*plane, queries[i], HUGE_VAL, expected));
            expectSame(expected, several, queries[i]);
        }
    }
}
