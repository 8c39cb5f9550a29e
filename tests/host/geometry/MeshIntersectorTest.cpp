// MMeshIntersector against testing every triangle (random queries, a transformed mesh, several
// threads), its failure cases, and MFnMesh::allIntersections.

#include "geometry/ClosestPointTree.h"

#include <host/Geometry.h>
#include <host/Scene.h>

#include <maya/MDagPath.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MMeshIntersector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace {

// Each test begins and ends with host::newScene, so meshes and nodes built in one test are gone
// before the next one runs.
class IntersectorTest : public ::testing::Test {
protected:
    void SetUp() override { host::newScene(); }
    void TearDown() override { host::newScene(); }
};

struct Expected {
    // -1 marks "no triangle found"; bruteForce only replaces these when at least one triangle
    // exists.
    int face = -1, triangle = -1;
    MPoint point;
};

// The closest point over every fan triangle, read through the polygon iterator; a later triangle
// wins only when strictly closer.
Expected bruteForce(const MObject& mesh, const MPoint& objectPoint)
{
    Expected best;
    // Starting at HUGE_VAL lets the first triangle always become the best. After that, the strict
    // comparison keeps the earlier face and triangle on ties, and the tests expect the intersector
    // to pick the same one.
    double best2 = HUGE_VAL;
    // The iterator reads the mesh without any placement, so callers pass points already mapped
    // into the mesh's own space.
    MItMeshPolygon faces(mesh);
    const host::Vec3 p{objectPoint.x, objectPoint.y, objectPoint.z};
    for (; !faces.isDone(); faces.next()) {
        int n = 0;
        // Each polygon is split into numTriangles triangles; t is the triangle index within that
        // face, which is what MPointOnMesh::triangleIndex is compared against.
        faces.numTriangles(n);
        for (int t = 0; t < n; ++t) {
            MPointArray c;
            MIntArray ids;
            faces.getTriangle(t, c, ids);
            const auto q = host::closestPointOnTriangle(p, {c[0].x, c[0].y, c[0].z},
                                                        {c[1].x, c[1].y, c[1].z},
                                                        {c[2].x, c[2].y, c[2].z});
            if (q.distance2 < best2) {
                best2 = q.distance2;
                best = {faces.index(), t, MPoint(q.point.x, q.point.y, q.point.z)};
            }
        }
    }
    return best;
}

// Row-vector convention means a point is multiplied as p * m. For example, (1, 0, 0) maps to row
// 0, which is (0, 0, -1), plus row 3, which is (3, -1, 0.5), giving (3, -1, -0.5).
MMatrix placement()
{
    // Scaled by 2 about Y, turned a quarter about Y, moved: row-vector convention.
    MMatrix m;
    m(0, 0) = 0;
    m(0, 2) = -1;
    m(1, 1) = 2;
    m(2, 0) = 1;
    m(2, 2) = 0;
    m(3, 0) = 3;
    m(3, 1) = -1;
    m(3, 2) = 0.5;
    return m;
}

} // namespace

TEST_F(IntersectorTest, SameAnswerAsEveryTriangleForWorldQueries)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> unit(-2.0, 2.0);
    host::PlaneOptions plane;
    plane.subdivisionsX = 7;
    plane.subdivisionsY = 5;
    host::CylinderOptions cylinder;
    cylinder.subdivisionsAxis = 12;
    cylinder.subdivisionsHeight = 3;
    const host::MeshNodes meshes[] = {host::polyPlane(plane), host::polyCylinder(cylinder),
                                      host::polySphere()};
    const MMatrix matrix = placement();
    const MMatrix inverse = matrix.inverse();
    for (const host::MeshNodes& nodes : meshes) {
        SCOPED_TRACE(MFnDagNode(nodes.shape).name().asChar());
        MObject shape = nodes.shape;
        MMeshIntersector intersector;
        ASSERT_TRUE(intersector.create(shape, matrix));
        EXPECT_TRUE(intersector.isCreated());
        for (int i = 0; i < 400; ++i) {
            // The random points fill a cube from -2 to 2 in object space and are then carried into
            // world space, so every query lands around the placed mesh and not around the origin.
            const MPoint world = MPoint(unit(rng), unit(rng), unit(rng)) * matrix;
            // The world point goes back through the inverse because bruteForce works in object
            // space, the same space the hit point is reported in.
            const Expected expected = bruteForce(shape, world * inverse);
            MPointOnMesh hit;
            ASSERT_TRUE(intersector.getClosestPoint(world, hit));
            // Face and triangle must match exactly, so the intersector must break ties the same
            // way bruteForce does.
            EXPECT_EQ(hit.faceIndex(), expected.face);
            EXPECT_EQ(hit.triangleIndex(), expected.triangle);
            const MFloatPoint& p = hit.getPoint(); // object space
            EXPECT_NEAR(p.x, expected.point.x, 1e-6);
            EXPECT_NEAR(p.y, expected.point.y, 1e-6);
            EXPECT_NEAR(p.z, expected.point.z, 1e-6);

            // The point is the barycentric mix of the triangle the iterator reports.
            MItMeshPolygon faces(shape);
            // setIndex reports the iterator's former index through this out parameter; the test
            // does not use it.
            int previous;
            faces.setIndex(hit.faceIndex(), previous);
            MPointArray c;
            MIntArray ids;
            faces.getTriangle(hit.triangleIndex(), c, ids);
            float b1, b2;
            hit.getBarycentricCoords(b1, b2);
            // b1 weights c[0], b2 weights c[1], and the remainder weights c[2]. The looser 1e-5
            // tolerance allows for b1 and b2 being floats.
            const double b3 = 1.0 - b1 - b2;
            EXPECT_NEAR(b1 * c[0].x + b2 * c[1].x + b3 * c[2].x, p.x, 1e-5);
            EXPECT_NEAR(b1 * c[0].y + b2 * c[1].y + b3 * c[2].y, p.y, 1e-5);
            EXPECT_NEAR(b1 * c[0].z + b2 * c[1].z + b3 * c[2].z, p.z, 1e-5);
            const MFloatVector& n = hit.getNormal();
            // The normal must come back with unit length.
            EXPECT_NEAR(n.length(), 1.0f, 1e-5f);
        }
    }
}

TEST_F(IntersectorTest, ConcurrentQueriesMatchSerialAnswers)
{
    host::SphereOptions options;
    // A dense sphere gives the worker threads enough queries to overlap in time.
    options.subdivisionsAxis = 48;
    options.subdivisionsHeight = 32;
    MObject shape = host::polySphere(options).shape;
    MMeshIntersector intersector;
    ASSERT_TRUE(intersector.create(shape));

    // The mirror table's pattern: every vertex mirrored across X.
    MPointArray points;
    MFnMesh(shape).getPoints(points);
    // The single-threaded answers, computed before any thread starts, are the reference for every
    // worker.
    std::vector<MPointOnMesh> serial(points.length());
    for (unsigned i = 0; i < points.length(); ++i)
        ASSERT_TRUE(intersector.getClosestPoint(MPoint(-points[i].x, points[i].y, points[i].z), serial[i]));

    const int threads = 8;
    // Each worker writes only its own row, so the one shared object the threads touch together is
    // the intersector.
    std::vector<std::vector<MPointOnMesh>> results(threads, std::vector<MPointOnMesh>(points.length()));
    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w)
        workers.emplace_back([&, w] {
            for (unsigned k = 0; k < points.length(); ++k) {
                // Each worker starts 97·w vertices further along and wraps with the modulo, so
                // different threads are asking about different points at the same moment. For
                // example, worker 2 starts at vertex 194.
                const unsigned i = (k + unsigned(w) * 97) % points.length();
                // The status is not checked here; the comparison after the join catches any failed
                // query.
                intersector.getClosestPoint(MPoint(-points[i].x, points[i].y, points[i].z),
                                            results[size_t(w)][i]);
            }
        });
    // All threads must be joined before results is read.
    for (std::thread& t : workers)
        t.join();
    for (int w = 0; w < threads; ++w)
        for (unsigned i = 0; i < points.length(); ++i) {
            EXPECT_EQ(results[size_t(w)][i].faceIndex(), serial[i].faceIndex());
            EXPECT_EQ(results[size_t(w)][i].triangleIndex(), serial[i].triangleIndex());
            // Exact equality: answers computed concurrently must be bit-identical to the serial
            // ones, not merely close.
            EXPECT_EQ(results[size_t(w)][i].getPoint(), serial[i].getPoint());
        }
    // Mirrored vertices of a symmetric sphere are vertices again.
    for (unsigned i = 0; i < points.length(); ++i)
        EXPECT_NEAR(serial[i].getPoint().distanceTo(MFloatPoint(float(-points[i].x), float(points[i].y),
                                                                float(points[i].z))),
                    0.0f, 1e-6f);
}

TEST_F(IntersectorTest, FailuresLeaveItNotCreated)
{
    MMeshIntersector intersector;
    MPointOnMesh hit;
    // Before any create, a query fails and hit reports face -1.
    EXPECT_EQ(intersector.getClosestPoint(MPoint(), hit), MStatus::kFailure);
    EXPECT_EQ(hit.faceIndex(), -1);

    MObject joint = host::createJoint("joint1");
    EXPECT_EQ(intersector.create(joint), MStatus::kInvalidParameter);
    MFnMeshData data;
    MObject empty = data.create();
    EXPECT_EQ(intersector.create(empty), MStatus::kFailure);
    EXPECT_FALSE(intersector.isCreated());

    MObject shape = host::polyPlane().shape;
    MMatrix flat;
    // Zeroing the Y scale makes the matrix singular, and create refuses it.
    flat(1, 1) = 0;
    EXPECT_EQ(intersector.create(shape, flat), MStatus::kInvalidParameter);
    EXPECT_FALSE(intersector.isCreated());

    ASSERT_TRUE(intersector.create(shape));
    // The query point is 5 units above the plane. A limit of 4 fails and leaves face -1, while
    // exactly 5 succeeds, so the distance limit is inclusive.
    EXPECT_EQ(intersector.getClosestPoint(MPoint(0, 5, 0), hit, 4.0), MStatus::kFailure);
    EXPECT_EQ(hit.faceIndex(), -1);
    EXPECT_TRUE(intersector.getClosestPoint(MPoint(0, 5, 0), hit, 5.0));
    // A NaN coordinate makes the query fail rather than return a point.
    EXPECT_EQ(intersector.getClosestPoint(MPoint(0, std::nan(""), 0), hit), MStatus::kFailure);

    // A failed create drops the previous mesh.
    EXPECT_EQ(intersector.create(empty), MStatus::kFailure);
    EXPECT_EQ(intersector.getClosestPoint(MPoint(), hit), MStatus::kFailure);
}

TEST_F(IntersectorTest, KeepsTheMeshItWasCreatedOn)
{
    const host::MeshNodes plane = host::polyPlane();
    MObject shape = plane.shape;
    MMeshIntersector intersector;
    ASSERT_TRUE(intersector.create(shape));
    MFnMesh mesh(shape);
    MPointArray points;
    mesh.getPoints(points);
    // Moving every vertex up by 10 and then deleting the transform happens after create. A hit at
    // y = 0 therefore shows that the intersector answers from the mesh as it was at create time.
    for (unsigned i = 0; i < points.length(); ++i)
        points[i].y += 10;
    ASSERT_TRUE(mesh.setPoints(points));
    ASSERT_TRUE(host::deleteNode(plane.transform));

    MPointOnMesh hit;
    ASSERT_TRUE(intersector.getClosestPoint(MPoint(0.01, 3, 0.02), hit));
    EXPECT_FLOAT_EQ(hit.getPoint().y, 0.0f);
}

TEST_F(IntersectorTest, AllIntersectionsAlongARay)
{
    host::SphereOptions options;
    options.subdivisionsAxis = 16;
    options.subdivisionsHeight = 12;
    const host::MeshNodes sphere = host::polySphere(options);
    MFnMesh mesh(sphere.shape);
    // The same grid acceleration parameters are reused for every allIntersections call below.
    MMeshIsectAccelParams accel = MFnMesh::autoUniformGridParams();

    // Through the centre along X, from outside: it enters and leaves, ray parameter up to 1
    // meaning "up to source + direction".
    MFloatPointArray points;
    MIntArray faces;
    MFloatArray params;
    EXPECT_TRUE(mesh.allIntersections(MFloatPoint(-3, 0.01f, 0.02f), MFloatVector(6, 0, 0), nullptr,
                                      nullptr, false, MSpace::kWorld, 1.0f, false, &accel, true,
                                      points, &params, &faces, nullptr, nullptr, nullptr));
    ASSERT_EQ(points.length(), 2u);
    EXPECT_LT(params[0], params[1]);
    // The 0.05 tolerance allows for the faceted surface lying slightly inside the round sphere it
    // approximates.
    EXPECT_NEAR(points[0].x, -1.0, 0.05);
    EXPECT_NEAR(points[1].x, 1.0, 0.05);
    // Stopping short of the sphere's far side.
    EXPECT_TRUE(mesh.allIntersections(MFloatPoint(-3, 0.01f, 0.02f), MFloatVector(3, 0, 0), nullptr,
                                      nullptr, false, MSpace::kWorld, 1.0f, false, &accel, false,
                                      points, nullptr, &faces, nullptr, nullptr, nullptr));
    // A direction of 3 from x = -3 ends at the centre, so only the near side near x = -1 is hit.
    EXPECT_EQ(points.length(), 1u);
    // Both directions from the centre.
    mesh.allIntersections(MFloatPoint(0, 0.01f, 0.02f), MFloatVector(2, 0, 0), nullptr, nullptr,
                          false, MSpace::kWorld, 1.0f, true, &accel, false, points, nullptr, &faces,
                          nullptr, nullptr, nullptr);
    // Testing both directions from the centre with a reach of 2 finds the surface near x = 1 and
    // near x = -1.
    EXPECT_EQ(points.length(), 2u);

    // Same hits as testing every triangle, for random segments.
    std::mt19937 rng(5);
    // Both the start points and the directions come from this range. With a maximum parameter of
    // 1, each query is the segment from a to a + d.
    std::uniform_real_distribution<double> unit(-1.5, 1.5);
    MItMeshPolygon polygons(sphere.shape);
    for (int round = 0; round < 100; ++round) {
        const MFloatPoint a(float(unit(rng)), float(unit(rng)), float(unit(rng)));
        const MFloatVector d(float(unit(rng)), float(unit(rng)), float(unit(rng)));
        // Only the number of hits is compared, counting triangles whose hit parameter falls within
        // [0, 1], the same range allIntersections covers.
        int expected = 0;
        for (polygons.reset(); !polygons.isDone(); polygons.next()) {
            int n;
            polygons.numTriangles(n);
            for (int t = 0; t < n; ++t) {
                MPointArray c;
                MIntArray ids;
                polygons.getTriangle(t, c, ids);
                double hitT, u, v;
                if (host::rayTriangle({a.x, a.y, a.z}, {d.x, d.y, d.z}, {c[0].x, c[0].y, c[0].z},
                                      {c[1].x, c[1].y, c[1].z}, {c[2].x, c[2].y, c[2].z}, 1e-6,
                                      hitT, u, v) &&
                    hitT >= 0.0 && hitT <= 1.0)
                    ++expected;
            }
        }
        mesh.allIntersections(a, d, nullptr, nullptr, false, MSpace::kWorld, 1.0f, false, &accel,
                              false, points, nullptr, &faces, nullptr, nullptr, nullptr);
        EXPECT_EQ(int(points.length()), expected) << round;
        // Exactly one face is reported for each hit point.
        EXPECT_EQ(faces.length(), points.length());
    }

    // Only the listed faces are tested.
    MIntArray only(1, faces.length() > 0 ? faces[0] : 0);
    mesh.allIntersections(MFloatPoint(-3, 0.01f, 0.02f), MFloatVector(6, 0, 0), &only, nullptr,
                          false, MSpace::kWorld, 1.0f, false, &accel, false, points, nullptr,
                          &faces, nullptr, nullptr, nullptr);
    // Only one face is tested, and it may not lie on this ray, so there can be zero hits or one.
    EXPECT_LE(points.length(), 1u);
}
