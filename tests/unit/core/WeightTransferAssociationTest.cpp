#include "core/WeightTransferAssociation.h"

#include "../../host/support/HostTestSupport.h"
#include "core/StatusException.h"
#include "support/SymmetricMeshSupport.h"
#include "support/ThreadPoolSceneSupport.h"

#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Threads.h>

#include <maya/MFloatArray.h>
#include <maya/MFnMesh.h>
#include <maya/MIntArray.h>
#include <maya/MPointArray.h>
#include <maya/MThreadPool.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

const double FLOAT_SLACK = 1e-5; // closest points come back in single precision

MPointArray pointsOf(const host::MeshNodes& mesh)
{
    MPointArray points;
    MFnMesh(mesh.shape).getPoints(points, MSpace::kObject);
    return points;
}

const VertexWeight& heaviest(const VertexTransferInfo& info)
{
    return *std::max_element(info.sources.begin(), info.sources.end(),
                             [](const VertexWeight& a, const VertexWeight& b) { return a.weight < b.weight; });
}

double weightSum(const VertexTransferInfo& info)
{
    double sum = 0.0;
    for (const VertexWeight& source : info.sources)
        sum += source.weight;
    return sum;
}

bool lists(const TableRun<unsigned>& values, unsigned value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Every vertex lists, in ascending order, the vertices whose sources give it a share of at least
// 1e-6, once per naming; corners of zero share are not listed.
void expectDependentsInvertSources(const VertexTransferAssociations& table)
{
    std::vector<std::vector<unsigned>> expected(table.size());
    for (unsigned i = 0; i < table.size(); ++i)
        for (const VertexWeight& source : table[i].sources)
            if (source.weight >= 1e-6)
                expected[source.vertexId].push_back(i);
    for (unsigned v = 0; v < table.size(); ++v)
        EXPECT_EQ(table[v].dependents.toVector(), expected[v]) << "vertex " << v;
}

// Tables match entry by entry, bit for bit.
void expectSameTable(const VertexTransferAssociations& a, const VertexTransferAssociations& b)
{
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a.mirrorAxis, b.mirrorAxis);
    for (unsigned v = 0; v < a.size(); ++v) {
        const VertexTransferInfo x = a[v];
        const VertexTransferInfo y = b[v];
        ASSERT_EQ(x.sources.size(), y.sources.size()) << "vertex " << v;
        for (std::size_t s = 0; s < x.sources.size(); ++s) {
            EXPECT_EQ(x.sources[s].vertexId, y.sources[s].vertexId) << "vertex " << v;
            EXPECT_EQ(x.sources[s].weight, y.sources[s].weight) << "vertex " << v;
        }
        EXPECT_EQ(x.dependents.toVector(), y.dependents.toVector()) << "vertex " << v;
        EXPECT_EQ(x.side, y.side) << "vertex " << v;
    }
}

void buildMirror(VertexTransferAssociations& table, const host::MeshNodes& mesh, VarnwickGlobal::Axis axis,
                 VertexTransferAssociationType mode)
{
    MObject shape = mesh.shape;
    table.initVertexTransferFrom(shape, shape, true, MMatrix::identity, MMatrix::identity, axis, mode);
}

using WithThreadPool = ThreadPoolScene;

} // namespace

TEST_F(WithThreadPool, ClosestPointMirrorTakesEachVertexFromItsReflection)
{
    struct Case {
        SymmetricMesh mesh;
        VarnwickGlobal::Axis axis;
        unsigned onPlane; // vertices that are their own reflection
    };
    // X: the plane's middle column; two vertices per ring and the cap centres or poles.
    const Case cases[] = {{SymmetricMesh::Plane, VarnwickGlobal::X, 5},
                          {SymmetricMesh::Cylinder, VarnwickGlobal::X, 2 * 3 + 2},
                          {SymmetricMesh::Sphere, VarnwickGlobal::X, 2 * 5 + 2},
                          {SymmetricMesh::Plane, VarnwickGlobal::Z, 7},
                          {SymmetricMesh::Plane, VarnwickGlobal::Y, 35},
                          {SymmetricMesh::Cylinder, VarnwickGlobal::Y, RING_VERTICES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(meshName(c.mesh)) + " across axis " + std::to_string(c.axis));
        host::newScene();
        const host::MeshNodes mesh = makeSymmetricMesh(c.mesh);
        const MPointArray points = pointsOf(mesh);
        VertexTransferAssociations table;
        buildMirror(table, mesh, c.axis, VERTEX_TRANSFER_CLOSEST_POINT);

        EXPECT_EQ(table.getMirrorAxis(), c.axis);
        ASSERT_EQ(table.size(), points.length());
        unsigned onPlane = 0;
        for (unsigned v = 0; v < points.length(); ++v) {
            const VertexTransferInfo& info = table.getVertexTransferInfo(v);
            const int mirror = reflectedVertex(points, v, c.axis);
            ASSERT_GE(mirror, 0) << "vertex " << v;
            ASSERT_EQ(info.sources.size(), 3u) << "vertex " << v;
            EXPECT_NEAR(weightSum(info), 1.0, FLOAT_SLACK) << "vertex " << v;
            EXPECT_EQ(heaviest(info).vertexId, static_cast<unsigned>(mirror)) << "vertex " << v;
            EXPECT_NEAR(heaviest(info).weight, 1.0, FLOAT_SLACK) << "vertex " << v;
            EXPECT_EQ(info.side, points[v][c.axis]);
            EXPECT_EQ(info.isPositiveSide(), points[v][c.axis] > 0.0);
            if (mirror == static_cast<int>(v))
                ++onPlane;
            // Each vertex's reflection is a vertex: the other two corners have no share, so the
            // reflection alone depends on it (a vertex on the plane on itself).
            EXPECT_THAT(table.getVertexTransferInfo(mirror).dependents, ElementsAre(v)) << "vertex " << v;
        }
        EXPECT_EQ(onPlane, c.onPlane);
        expectDependentsInvertSources(table);
    }
}

TEST_F(WithThreadPool, UvSpaceMirrorReflectsTheUvAcrossTheMiddle)
{
    // The plane's UVs follow x, so u -> 1 - u is the X mirror. The cylinder's side and the
    // sphere's rings run u up with the ring index, so ring vertex i takes ring vertex (8 - i) % 8
    // of its own ring, and cap centres and poles (one UV row to themselves) take themselves. Ring
    // vertex 0 sits on the UV seam (u 0 and 1), ring vertex 4 at u 0.5: both are their own source.
    for (SymmetricMesh kind : SYMMETRIC_MESHES) {
        SCOPED_TRACE(meshName(kind));
        host::newScene();
        const host::MeshNodes mesh = makeSymmetricMesh(kind);
        const MPointArray points = pointsOf(mesh);
        const unsigned ringCount = kind == SymmetricMesh::Cylinder ? 3 : 5;
        std::function<int(unsigned)> expected = [&](unsigned v) -> int {
            if (kind == SymmetricMesh::Plane)
                return reflectedVertex(points, v, VarnwickGlobal::X);
            if (v >= ringCount * RING_VERTICES)
                return static_cast<int>(v);
            const unsigned ring = v / RING_VERTICES, i = v % RING_VERTICES;
            return static_cast<int>(ring * RING_VERTICES + (RING_VERTICES - i) % RING_VERTICES);
        };

        VertexTransferAssociations table;
        buildMirror(table, mesh, VarnwickGlobal::X, VERTEX_TRANSFER_UV_SPACE);
        ASSERT_EQ(table.size(), points.length());
        for (unsigned v = 0; v < points.length(); ++v) {
            const VertexTransferInfo& info = table.getVertexTransferInfo(v);
            ASSERT_EQ(info.sources.size(), 3u) << "vertex " << v;
            EXPECT_NEAR(weightSum(info), 1.0, 1e-6) << "vertex " << v;
            EXPECT_EQ(heaviest(info).vertexId, static_cast<unsigned>(expected(v))) << "vertex " << v;
            EXPECT_NEAR(heaviest(info).weight, 1.0, FLOAT_SLACK) << "vertex " << v;
            EXPECT_EQ(info.side, points[v].x);
        }
        if (kind != SymmetricMesh::Plane) {
            for (unsigned ring = 0; ring < ringCount; ++ring) {
                for (unsigned seam : {ring * RING_VERTICES, ring * RING_VERTICES + RING_VERTICES / 2})
                    EXPECT_TRUE(lists(table.getVertexTransferInfo(seam).dependents, seam)) << "vertex " << seam;
            }
        }
        expectDependentsInvertSources(table);
    }
}

// Quads of UV rectangles, each with its own four points at (u, v, depth): the point a face gives
// for a UV tells which face it came from by its z.
struct UVQuads {
    MPointArray points;
    MIntArray counts, connects, uvIds;
    MFloatArray u, v;

    void add(float u0, float v0, float u1, float v1, double depth)
    {
        const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
        counts.append(4);
        for (int k = 0; k < 4; ++k) {
            connects.append(static_cast<int>(points.length()));
            uvIds.append(static_cast<int>(u.length()));
            points.append(MPoint(us[k], vs[k], depth));
            u.append(us[k]);
            v.append(vs[k]);
        }
    }
    host::MeshNodes create(const char* name) const
    {
        return host::createMesh(name, points, counts, connects, u, v, uvIds);
    }
};

TEST_F(WithThreadPool, UvSpaceTransferTakesTheFirstFaceInOrderThatHoldsTheUv)
{
    // A 20 x 20 grid of small faces over the unit square at depth 0, after a large face over its
    // lower left quarter at depth 1 and before one over its upper right quarter at depth 2: the
    // large faces span many cells of small faces, and where UVs overlap the first face wins.
    UVQuads source;
    source.add(0.0f, 0.0f, 0.5f, 0.5f, 1.0);
    const int cells = 20;
    for (int row = 0; row < cells; ++row)
        for (int column = 0; column < cells; ++column)
            source.add(float(column) / cells, float(row) / cells, float(column + 1) / cells, float(row + 1) / cells,
                       0.0);
    source.add(0.5f, 0.5f, 1.0f, 1.0f, 2.0);
    MObject sourceShape = source.create("uvSource").shape;

    // The destination's vertices lie far below, with the UVs of the points of the square above
    // them; a closest point would give depth 0 everywhere.
    UVQuads destination;
    const float first = 0.03f, step = 0.157f; // clear of 0.5, where the large faces meet
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 6; ++column)
            destination.add(first + column * step, first + row * step, first + (column + 1) * step,
                            first + (row + 1) * step, -5.0);
    MObject destinationShape = destination.create("uvDestination").shape;

    VertexTransferAssociations table;
    table.initVertexTransferFrom(sourceShape, destinationShape, false, MMatrix::identity, MMatrix::identity,
                                 VarnwickGlobal::X, VERTEX_TRANSFER_UV_SPACE);
    ASSERT_EQ(table.size(), destination.points.length());
    for (unsigned d = 0; d < destination.points.length(); ++d) {
        const VertexTransferInfo& info = table.getVertexTransferInfo(d);
        ASSERT_EQ(info.sources.size(), 3u) << "vertex " << d;
        MPoint blended(0, 0, 0);
        for (const VertexWeight& s : info.sources)
            blended += MVector(source.points[s.vertexId]) * s.weight;
        const double du = destination.u[d], dv = destination.v[d];
        EXPECT_NEAR(blended.x, du, FLOAT_SLACK) << "vertex " << d;
        EXPECT_NEAR(blended.y, dv, FLOAT_SLACK) << "vertex " << d;
        EXPECT_NEAR(blended.z, du <= 0.5 && dv <= 0.5 ? 1.0 : 0.0, 1e-9) << "vertex " << d << " at " << du << ", " << dv;
    }
}

TEST_F(WithThreadPool, VertexIdMirrorKeepsEveryVertexAsItsOwnSource)
{
    for (SymmetricMesh kind : SYMMETRIC_MESHES) {
        SCOPED_TRACE(meshName(kind));
        host::newScene();
        const host::MeshNodes mesh = makeSymmetricMesh(kind);
        const MPointArray points = pointsOf(mesh);
        VertexTransferAssociations table;
        buildMirror(table, mesh, VarnwickGlobal::X, VERTEX_TRANSFER_VERTEX_ID);
        ASSERT_EQ(table.size(), points.length());
        for (unsigned v = 0; v < points.length(); ++v) {
            const VertexTransferInfo& info = table.getVertexTransferInfo(v);
            ASSERT_EQ(info.sources.size(), 1u);
            EXPECT_EQ(info.sources[0].vertexId, v);
            EXPECT_EQ(info.sources[0].weight, 1.0);
            EXPECT_THAT(info.dependents, ElementsAre(v));
            EXPECT_EQ(info.side, points[v].x);
        }
    }
}

TEST_F(WithThreadPool, VertexIdTransferBeyondTheSourceFallsBackToTheClosestPoint)
{
    host::PlaneOptions small;
    small.name = "small";
    small.subdivisionsX = small.subdivisionsY = 2; // 9 vertices
    host::PlaneOptions large;
    large.name = "large";
    large.subdivisionsX = large.subdivisionsY = 3; // 16 vertices over the same square
    MObject source = host::polyPlane(small).shape, destination = host::polyPlane(large).shape;
    MPointArray sourcePoints, destinationPoints;
    MFnMesh(source).getPoints(sourcePoints);
    MFnMesh(destination).getPoints(destinationPoints);

    VertexTransferAssociations table;
    table.initVertexTransferFrom(source, destination, false, MMatrix::identity, MMatrix::identity,
                                 VarnwickGlobal::X, VERTEX_TRANSFER_VERTEX_ID);
    EXPECT_EQ(table.getMirrorAxis(), VarnwickGlobal::NONE);
    ASSERT_EQ(table.size(), 16u);
    for (unsigned v = 0; v < 16; ++v) {
        const VertexTransferInfo& info = table.getVertexTransferInfo(v);
        EXPECT_TRUE(info.dependents.empty());
        EXPECT_EQ(info.side, 0.0);
        if (v < 9) {
            ASSERT_EQ(info.sources.size(), 1u);
            EXPECT_EQ(info.sources[0].vertexId, v);
            EXPECT_EQ(info.sources[0].weight, 1.0);
            continue;
        }
        // The planes overlap: the sources' weighted point is the destination point itself.
        ASSERT_EQ(info.sources.size(), 3u) << "vertex " << v;
        MPoint blended(0, 0, 0);
        for (const VertexWeight& s : info.sources)
            blended += MVector(sourcePoints[s.vertexId]) * s.weight;
        EXPECT_LT(blended.distanceTo(destinationPoints[v]), FLOAT_SLACK) << "vertex " << v;
    }
}

TEST_F(WithThreadPool, TransferPlacesBothMeshesByTheirMatrices)
{
    const host::MeshNodes mesh = makeSymmetricMesh(SymmetricMesh::Sphere);
    MObject shape = mesh.shape;
    const unsigned count = pointsOf(mesh).length();
    VertexTransferAssociations table;

    // Both moved the same way: every vertex finds itself.
    table.initVertexTransferFrom(shape, shape, false, translation(5, 1, 0), translation(5, 1, 0),
                                 VarnwickGlobal::X, VERTEX_TRANSFER_CLOSEST_POINT);
    for (unsigned v = 0; v < count; ++v)
        EXPECT_EQ(heaviest(table.getVertexTransferInfo(v)).vertexId, v);

    // The destination moved by +3 in X and mirrored: its side includes the move, and the sources
    // come from the reflection of the moved point, the far side of the source for every vertex.
    table.initVertexTransferFrom(shape, shape, true, MMatrix::identity, translation(3, 0, 0), VarnwickGlobal::X,
                                 VERTEX_TRANSFER_CLOSEST_POINT);
    const MPointArray points = pointsOf(mesh);
    for (unsigned v = 0; v < count; ++v) {
        const VertexTransferInfo& info = table.getVertexTransferInfo(v);
        EXPECT_EQ(info.side, points[v].x + 3.0);
        for (const VertexWeight& source : info.sources) {
            if (source.weight > 1e-6) {
                EXPECT_LE(points[source.vertexId].x, 1e-9) << "vertex " << v;
            }
        }
    }
}

TEST_F(WithThreadPool, ParallelTablesEqualSerialOnes)
{
    host::SphereOptions options;
    options.subdivisionsAxis = 32;
    options.subdivisionsHeight = 24;
    MObject shape = host::polySphere(options).shape;

    for (VertexTransferAssociationType mode :
         {VERTEX_TRANSFER_CLOSEST_POINT, VERTEX_TRANSFER_UV_SPACE, VERTEX_TRANSFER_VERTEX_ID}) {
        SCOPED_TRACE(mode);
        auto build = [&](VertexTransferAssociations& table) {
            table.initVertexTransferFrom(shape, shape, true, MMatrix::identity, MMatrix::identity,
                                         VarnwickGlobal::X, mode);
        };
        VertexTransferAssociations withoutPool, oneThread, eightThreads;
        MThreadPool::release(); // no pool: the sub-ranges run on this thread
        build(withoutPool);
        ASSERT_TRUE(MThreadPool::init());
        host::setThreadCount(1);
        build(oneThread);
        host::setThreadCount(8);
        build(eightThreads);
        ASSERT_EQ(withoutPool.size(), 32u * 23 + 2);
        expectSameTable(withoutPool, oneThread);
        expectSameTable(withoutPool, eightThreads);
    }
}

TEST_F(WithThreadPool, RefusalsLeaveTheTableAsItWas)
{
    const host::MeshNodes mesh = makeSymmetricMesh(SymmetricMesh::Plane);
    MObject shape = mesh.shape;
    VertexTransferAssociations table;
    buildMirror(table, mesh, VarnwickGlobal::X, VERTEX_TRANSFER_VERTEX_ID);

    // Three points and no faces: no closest point can be found on it.
    MPointArray loose;
    loose.append(MPoint(0, 0, 0));
    loose.append(MPoint(1, 0, 0));
    loose.append(MPoint(0, 1, 0));
    MObject faceless = host::createMesh("loose", loose, MIntArray(), MIntArray()).shape;
    ASSERT_FALSE(faceless.isNull());
    MObject notAMesh = host::createTransform("group1");

    struct Case {
        const char* what;
        MObject source;
        MObject destination;
        VarnwickGlobal::Axis axis;
        int mode;
        MStatus::MStatusCode status;
    };
    const Case cases[] = {
        {"closest points on a faceless source", faceless, shape, VarnwickGlobal::X, VERTEX_TRANSFER_CLOSEST_POINT,
         MStatus::kFailure},
        {"UVs on a faceless source", faceless, shape, VarnwickGlobal::X, VERTEX_TRANSFER_UV_SPACE, MStatus::kFailure},
        {"vertex ids beyond a faceless source", faceless, shape, VarnwickGlobal::X, VERTEX_TRANSFER_VERTEX_ID,
         MStatus::kFailure},
        {"a source that is not a mesh", notAMesh, shape, VarnwickGlobal::X, VERTEX_TRANSFER_CLOSEST_POINT,
         MStatus::kInvalidParameter},
        {"a destination that is not a mesh", shape, notAMesh, VarnwickGlobal::X, VERTEX_TRANSFER_CLOSEST_POINT,
         MStatus::kInvalidParameter},
        {"a mirror across no axis", shape, shape, VarnwickGlobal::NONE, VERTEX_TRANSFER_CLOSEST_POINT,
         MStatus::kInvalidParameter},
        {"an unknown mode", shape, shape, VarnwickGlobal::X, 3, MStatus::kFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MObject source = c.source, destination = c.destination;
        try {
            table.initVertexTransferFrom(source, destination, true, MMatrix::identity, MMatrix::identity, c.axis,
                                         static_cast<VertexTransferAssociationType>(c.mode));
            ADD_FAILURE() << "accepted";
        } catch (const StatusException& error) {
            EXPECT_EQ(error.getStatus(), c.status);
        }
        ASSERT_EQ(table.size(), 35u);
        EXPECT_EQ(table.getMirrorAxis(), VarnwickGlobal::X);
        EXPECT_THAT(table.getVertexTransferInfo(34).dependents, ElementsAre(34u));
    }

    // Vertex ids within a faceless source need no closest point.
    table.initVertexTransferFrom(faceless, faceless, false, MMatrix::identity, MMatrix::identity, VarnwickGlobal::X,
                                 VERTEX_TRANSFER_VERTEX_ID);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.getVertexTransferInfo(2).sources[0].vertexId, 2u);
    EXPECT_THROW(table.getVertexTransferInfo(3), std::out_of_range);
}

TEST(WeightTransferAssociation, BarycentricWeightsByArea)
{
    const MPoint a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct Case {
        MPoint p;
        double w0, w1, w2;
    };
    const Case cases[] = {
        {a, 1.0, 0.0, 0.0},
        {MPoint(2.0 / 3, 2.0 / 3, 0), 1.0 / 3, 1.0 / 3, 1.0 / 3},
        {MPoint(1, 1, 0), 0.0, 0.5, 0.5},
        {MPoint(0.5, 0, 0), 0.75, 0.25, 0.0},
        // Outside: unsigned areas, so the weights sum above 1.
        {MPoint(2, 2, 0), 1.0, 1.0, 1.0},
    };
    for (const Case& k : cases) {
        double w[3];
        calcBaryCoords_area(a, b, c, k.p, w);
        EXPECT_NEAR(w[0], k.w0, 1e-12);
        EXPECT_NEAR(w[1], k.w1, 1e-12);
        EXPECT_NEAR(w[2], k.w2, 1e-12);
    }
    double w[3];
    calcBaryCoords_area(MPoint(0, 0, 0), MPoint(1, 1, 1), MPoint(3, 3, 3), MPoint(1, 1, 1), w);
    EXPECT_THAT(std::vector<double>(w, w + 3), ElementsAre(0.3333, 0.3333, 0.3333));
}

TEST(WeightTransferAssociation, InfluencesMapFeedsEachRecordFromItsPairedSources)
{
    WeightTransferAssociation association;
    EXPECT_FALSE(association.isInitialized());
    InfluenceTransferInfo* five = association.addInfluence(5, MVector(1, 2, 3), "|joint5");
    InfluenceTransferInfo* seven = association.addInfluence(7, MVector(), "|joint7");
    EXPECT_EQ(association.influences.findByLogicalIndex(7), seven);
    EXPECT_EQ(association.influences.findByLogicalIndex(9), nullptr);
    EXPECT_EQ(five->pivot, MVector(1, 2, 3));
    EXPECT_EQ(five->path, "|joint5");

    association.setInfluencesMap({{3, 9}, {2, 5}, {1, 5}});
    EXPECT_THAT(five->sourceInfluences, ElementsAre(1u, 2u));
    EXPECT_TRUE(seven->sourceInfluences.empty());
    // A new map replaces the sources.
    association.setInfluencesMap({{5, 7}});
    EXPECT_TRUE(five->sourceInfluences.empty());
    EXPECT_THAT(seven->sourceInfluences, ElementsAre(5u));

    // Influences alone do not initialise it: it needs a vertex table too.
    EXPECT_FALSE(association.isInitialized());
    association.vertexAssociations.resize(1);
    EXPECT_TRUE(association.isInitialized());
}
