// MFnMesh, MFnMeshData and the mesh iterators on the procedural meshes and on mesh data: counts,
// spaces, edits and their validation, lazy evaluation through "inMesh", copy on write, UVs.

#include "geometry/MeshData.h"
#include "support/HostTestSupport.h"

#include <host/Geometry.h>
#include <host/Scene.h>

#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MItMeshVertex.h>
#include <maya/MSelectionList.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

// Both hooks call host::newScene so every test starts from an empty scene; the default names
// checked below, such as pPlane1 and then pPlaneShape2 for a second plane, depend on that reset.
class MeshTest : public ::testing::Test {
protected:
    void SetUp() override { host::newScene(); }
    void TearDown() override { host::newScene(); }
};

// Returns a DAG path to the node; when none exists the failure is recorded through EXPECT_TRUE and
// the empty path is still returned, so the caller goes on with it.
MDagPath pathOf(const MObject& node)
{
    MDagPath path;
    EXPECT_TRUE(MDagPath::getAPathTo(node, path));
    return path;
}

// A unit quad (0,0,0) (1,0,0) (1,1,0) (0,1,0) as mesh data.
MObject quadData()
{
    MFnMeshData data;
    MObject object = data.create();
    MPointArray points;
    for (const MPoint& p : {MPoint(0, 0, 0), MPoint(1, 0, 0), MPoint(1, 1, 0), MPoint(0, 1, 0)})
        points.append(p);
    MIntArray counts(1, 4), connects;
    for (int v : {0, 1, 2, 3})
        connects.append(v);
    MFnMesh mesh;
    MStatus status;
    // The data object is passed as the parent, so create fills that data rather than making nodes;
    // the status is only checked with EXPECT, so the object is returned even on failure.
    mesh.create(4, 1, points, counts, connects, object, &status);
    EXPECT_TRUE(status);
    return object;
}

} // namespace

TEST_F(MeshTest, CountsOfThePrimitives)
{
    struct Case {
        const char* name;
        host::MeshNodes nodes;
        int vertices, faces, faceVertices, edges, uvs;
    };
    host::PlaneOptions plane;
    plane.subdivisionsX = 3;
    plane.subdivisionsY = 2;
    host::CylinderOptions cylinder;
    cylinder.subdivisionsAxis = 8;
    cylinder.subdivisionsHeight = 2;
    host::SphereOptions sphere;
    sphere.subdivisionsAxis = 6;
    sphere.subdivisionsHeight = 4;
    // Plane 3×2: 4×3 = 12 vertices, 6 quads, 24 corners, 3×3 + 4×2 = 17 edges, one UV per vertex.
    // Cylinder 8×2: 3 rings of 8 plus 2 cap centres = 26 vertices, 16 side quads plus 16 cap
    // triangles = 32 faces (64 + 48 = 112 corners), 24 ring + 16 vertical + 16 spoke = 56 edges, a
    // 9×3 side grid plus 9 UVs per cap. Sphere 6×4: 3 rings of 6 plus 2 poles = 20, 12 quads plus
    // 12 pole triangles, 7×3 grid UVs plus one UV per pole triangle.
    const Case cases[] = {
        {"plane", host::polyPlane(plane), 12, 6, 24, 17, 12},
        {"cylinder", host::polyCylinder(cylinder), 26, 32, 112, 56, 27 + 18},
        {"sphere", host::polySphere(sphere), 20, 24, 84, 42, 21 + 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MStatus status;
        MFnMesh mesh(c.nodes.shape, &status);
        ASSERT_TRUE(status);
        EXPECT_EQ(mesh.numVertices(), c.vertices);
        EXPECT_EQ(mesh.numPolygons(), c.faces);
        EXPECT_EQ(mesh.numFaceVertices(), c.faceVertices);
        EXPECT_EQ(mesh.numEdges(), c.edges);
        EXPECT_EQ(mesh.numUVs(), c.uvs);
        EXPECT_EQ(mesh.currentUVSetName(), MString("map1"));
    }
    // The second plane made inside the loop's table takes number 1, and the extra call here takes
    // number 2.
    EXPECT_EQ(MFnDagNode(cases[0].nodes.transform).name(), MString("pPlane1"));
    EXPECT_EQ(MFnDagNode(cases[0].nodes.shape).name(), MString("pPlaneShape1"));
    EXPECT_EQ(MFnDagNode(host::polyPlane().shape).name(), MString("pPlaneShape2"));
}

TEST_F(MeshTest, AttachingAcceptsShapesPathsAndMeshDataOnly)
{
    const host::MeshNodes plane = host::polyPlane();
    MStatus status;
    // A path to a transform resolves to its only mesh shape, so the function set ends up on the
    // shape node.
    MFnMesh byTransformPath(pathOf(plane.transform), &status);
    EXPECT_TRUE(status);
    EXPECT_EQ(byTransformPath.object(), plane.shape);
    EXPECT_TRUE(MFnMesh(quadData(), &status).numVertices() == 4 && status);

    const MObject joint = host::createJoint("joint1");
    // A non-mesh node is refused with kInvalidParameter, and the unattached function set then
    // answers 0 with a failing status instead of reading anything.
    MFnMesh refused(joint, &status);
    EXPECT_EQ(status, MStatus::kInvalidParameter);
    EXPECT_EQ(refused.numVertices(&status), 0);
    EXPECT_FALSE(status);
    MFnMesh(pathOf(joint), &status);
    EXPECT_FALSE(status);

    // A transform with two visible mesh shapes does not name one mesh.
    host::createNode("mesh", "second", plane.transform);
    // After a second mesh shape is added under the plane's transform, the transform's path is
    // refused.
    MFnMesh(pathOf(plane.transform), &status);
    EXPECT_FALSE(status);

    const host::MeshNodes sphere = host::polySphere();
    MFnMesh later(sphere.shape);
    // The function set was attached before the delete; afterwards it reports 0 and a failing
    // status.
    ASSERT_TRUE(host::deleteNode(sphere.transform));
    EXPECT_EQ(later.numVertices(&status), 0);
    EXPECT_FALSE(status);
}

TEST_F(MeshTest, WorldSpaceNeedsAPath)
{
    const host::MeshNodes plane = host::polyPlane();
    MFnDagNode transform(plane.transform);
    MObject matrixData;
    {
        MFnMatrixData fn;
        // translation comes from the test support and builds a matrix that moves points by (5, 0,
        // -2).
        matrixData = fn.create(translation(5, 0, -2));
    }
    ASSERT_TRUE(transform.findPlug("matrix").setValue(matrixData));

    MPointArray object, world, plain;
    MFnMesh byPath(pathOf(plane.shape));
    ASSERT_TRUE(byPath.getPoints(object, MSpace::kObject));
    ASSERT_TRUE(byPath.getPoints(world, MSpace::kWorld));
    // Attached by object rather than by path, the function set has no transform to apply, so
    // kWorld returns the object-space points checked below.
    ASSERT_TRUE(MFnMesh(plane.shape).getPoints(plain, MSpace::kWorld));
    // The default plane has 10×10 subdivisions, giving 11×11 = 121 points.
    ASSERT_EQ(world.length(), 121u);
    for (unsigned i = 0; i < object.length(); ++i) {
        EXPECT_EQ(world[i], MPoint(object[i].x + 5, object[i].y, object[i].z - 2));
        EXPECT_EQ(plain[i], object[i]);
    }

    // Writing in world space stores object-space points.
    ASSERT_TRUE(byPath.setPoint(0, MPoint(5, 1, -2), MSpace::kWorld));
    MPoint p;
    ASSERT_TRUE(byPath.getPoint(0, p));
    EXPECT_EQ(p, MPoint(0, 1, 0));

    MItMeshVertex vertices(pathOf(plane.shape));
    EXPECT_EQ(vertices.position(MSpace::kWorld), MPoint(5, 1, -2));
    EXPECT_EQ(vertices.position(MSpace::kObject), MPoint(0, 1, 0));
}

TEST_F(MeshTest, EditsValidateFirstAndChangeNothingOnFailure)
{
    const host::MeshNodes plane = host::polyPlane();
    MFnMesh mesh(plane.shape);
    MPointArray before;
    mesh.getPoints(before);

    // Each call below breaks one rule: 120 points for 121 vertices, a NaN coordinate, index 121
    // one past the last vertex, a colour list naming vertex 121, and three indices for two
    // colours.
    MPointArray shorter = before;
    shorter.remove(0);
    EXPECT_EQ(mesh.setPoints(shorter), MStatus::kInvalidParameter);
    MPointArray notFinite = before;
    notFinite[7].y = std::nan("");
    EXPECT_EQ(mesh.setPoints(notFinite), MStatus::kInvalidParameter);
    EXPECT_EQ(mesh.setPoint(121, MPoint()), MStatus::kInvalidParameter);
    MColorArray colours(2, MColor(1, 0, 0));
    MIntArray some(2, 3);
    some[1] = 121;
    EXPECT_EQ(mesh.setVertexColors(colours, some), MStatus::kInvalidParameter);
    MIntArray three(3, 0);
    EXPECT_EQ(mesh.setVertexColors(colours, three), MStatus::kInvalidParameter);

    MPointArray after;
    mesh.getPoints(after);
    for (unsigned i = 0; i < before.length(); ++i)
        EXPECT_EQ(after[i], before[i]);
    MColorArray read;
    mesh.getVertexColors(read);
    // An unset vertex colour reads as (-1, -1, -1, -1), so this shows the rejected calls wrote no
    // colours.
    EXPECT_EQ(read[3], MColor(-1, -1, -1, -1));

    // With indices {3, 5} the call is valid; both vertices turn red and vertex 4 between them
    // stays unset.
    some[1] = 5;
    ASSERT_TRUE(mesh.setVertexColors(colours, some));
    mesh.getVertexColors(read);
    EXPECT_EQ(read[3], MColor(1, 0, 0));
    EXPECT_EQ(read[5], MColor(1, 0, 0));
    EXPECT_EQ(read[4], MColor(-1, -1, -1, -1));
}

TEST_F(MeshTest, AConnectedShapePullsItsInputLazily)
{
    const host::MeshNodes source = host::polyPlane();
    const host::MeshNodes target = host::polySphere();
    // Wiring the plane's outMesh into the sphere's inMesh makes the sphere shape take the plane's
    // geometry, so it reports 121 vertices rather than its own.
    ASSERT_TRUE(host::connect(MFnDagNode(source.shape).findPlug("outMesh"),
                              MFnDagNode(target.shape).findPlug("inMesh")));
    // Nothing runs until something reads.
    MFnMesh sourceMesh(source.shape);
    const uint64_t before = host::computeCount();
    ASSERT_TRUE(sourceMesh.setPoint(0, MPoint(0, 3, 0)));
    // A source edit only marks the connection dirty; computeCount stays put until something reads
    // the target.
    EXPECT_EQ(host::computeCount(), before);

    MFnMesh targetMesh(target.shape);
    EXPECT_EQ(targetMesh.numVertices(), 121);
    EXPECT_GT(host::computeCount(), before);
    MPoint p;
    targetMesh.getPoint(0, p);
    EXPECT_EQ(p, MPoint(0, 3, 0));

    // A driven shape refuses edits of its own geometry.
    EXPECT_EQ(targetMesh.setPoint(1, MPoint()), MStatus::kFailure);

    // The next source edit reaches the target on its next read, once.
    ASSERT_TRUE(sourceMesh.setPoint(0, MPoint(0, 4, 0)));
    targetMesh.getPoint(0, p);
    EXPECT_EQ(p, MPoint(0, 4, 0));
    // The first read after the edit pulls the new geometry; a second read with nothing dirty must
    // not compute again.
    const uint64_t settled = host::computeCount();
    targetMesh.getPoint(0, p);
    EXPECT_EQ(host::computeCount(), settled);
}

TEST_F(MeshTest, MeshValuesAreCopiesOnWrite)
{
    const host::MeshNodes plane = host::polyPlane();
    MObject value;
    // The plug value is mesh data that also accepts the mesh function set, which is why MFnMesh
    // can attach to it next.
    ASSERT_TRUE(MFnDagNode(plane.shape).findPlug("outMesh").getValue(value));
    EXPECT_TRUE(value.hasFn(MFn::kMesh));
    EXPECT_EQ(value.apiType(), MFn::kMeshData);

    MFnMesh copy(value);
    ASSERT_TRUE(copy.setPoint(0, MPoint(9, 9, 9)));
    MColorArray green(1, MColor(0, 1, 0));
    MIntArray first(1, 0);
    ASSERT_TRUE(copy.setVertexColors(green, first));
    MPoint p;
    MFnMesh(plane.shape).getPoint(0, p);
    // The shape still has the default plane's first vertex and no colours: editing the value
    // copied the geometry rather than writing through to the node.
    EXPECT_EQ(p, MPoint(-0.5, 0, 0.5));
    MColorArray colours;
    MFnMesh(plane.shape).getVertexColors(colours);
    EXPECT_EQ(colours[0], MColor(-1, -1, -1, -1));
    copy.getPoint(0, p);
    EXPECT_EQ(p, MPoint(9, 9, 9));

    // Edits of a shape between reads happen in place: the outputs that share its geometry are
    // dropped first, so nothing is copied.
    const host::MeshGeometry* geometry = host::meshGeometry(plane.shape).get();
    MFnMesh shapeMesh(plane.shape);
    for (int v = 0; v < 5; ++v) {
        ASSERT_TRUE(shapeMesh.setPoint(v, MPoint(v, 1, 0)));
        shapeMesh.getPoint(v, p);
        EXPECT_EQ(p, MPoint(v, 1, 0));
        EXPECT_EQ(host::meshGeometry(plane.shape).get(), geometry);
    }

    // An iterator keeps the mesh it was made on.
    MItMeshVertex snapshot(value);
    ASSERT_TRUE(copy.setPoint(0, MPoint(1, 2, 3)));
    EXPECT_EQ(snapshot.position(), MPoint(9, 9, 9));
}

TEST_F(MeshTest, CreateFillsDataParentsOrMakesNodes)
{
    MObject data = quadData();
    MFnMesh fromData(data);
    EXPECT_EQ(fromData.numPolygons(), 1);

    MFnMeshData parent;
    MObject empty = parent.create();
    EXPECT_EQ(MFnMesh(empty).numVertices(), 0);
    MPointArray points(3);
    points[1] = MPoint(1, 0, 0);
    points[2] = MPoint(0, 1, 0);
    MIntArray counts(1, 3), bad, good;
    for (int v : {0, 1, 3})
        bad.append(v);
    for (int v : {0, 1, 2})
        good.append(v);
    MFnMesh mesh;
    MStatus status;
    // Connect list {0, 1, 3} uses vertex 3 of only three points; the next call claims four
    // vertices for three points. Both return a null object and leave the data empty.
    EXPECT_TRUE(mesh.create(3, 1, points, counts, bad, empty, &status).isNull());
    EXPECT_EQ(status, MStatus::kInvalidParameter);
    EXPECT_TRUE(mesh.create(4, 1, points, counts, good, empty, &status).isNull());
    EXPECT_EQ(MFnMesh(empty).numVertices(), 0);

    // On success create returns a mesh geometry object inside the data, and the function set is
    // left attached to the new mesh.
    MObject geometry = mesh.create(3, 1, points, counts, good, empty, &status);
    ASSERT_TRUE(status);
    EXPECT_EQ(geometry.apiType(), MFn::kMeshGeom);
    EXPECT_TRUE(geometry.hasFn(MFn::kMesh));
    EXPECT_EQ(mesh.numVertices(), 3); // attached to the new mesh
    EXPECT_EQ(MFnMesh(empty).numPolygons(), 1);
    // Edits through the geometry object land in its data.
    ASSERT_TRUE(MFnMesh(geometry).setPoint(2, MPoint(0, 2, 0)));
    MPoint p;
    MFnMesh(empty).getPoint(2, p);
    EXPECT_EQ(p, MPoint(0, 2, 0));

    // Without a parent: a transform with a shape; under a transform: a shape.
    MObject transform = mesh.create(3, 1, points, counts, good, MObject::kNullObj, &status);
    ASSERT_TRUE(status);
    EXPECT_TRUE(transform.hasFn(MFn::kTransform));
    EXPECT_EQ(MFnDagNode(transform).childCount(), 1u);
    EXPECT_EQ(MFnMesh(MFnDagNode(transform).child(0)).numVertices(), 3);
    MObject shape = mesh.create(3, 1, points, counts, good, transform, &status);
    ASSERT_TRUE(status);
    EXPECT_EQ(shape.apiType(), MFn::kMesh);
    EXPECT_EQ(MFnDagNode(transform).childCount(), 2u);
    EXPECT_EQ(mesh.object(), shape);
}

TEST_F(MeshTest, FanTrianglesAgreeAcrossTheMeshAndThePolygonIterator)
{
    // A pentagon and a quad.
    MPointArray points;
    for (const MPoint& p : {MPoint(0, 0, 0), MPoint(1, 0, 0), MPoint(1.5, 1, 0), MPoint(0.5, 2, 0),
                            MPoint(-0.5, 1, 0), MPoint(2, 0, 0), MPoint(2, 1, 0)})
        points.append(p);
    MIntArray counts, connects;
    counts.append(5);
    counts.append(4);
    // The pentagon fans from its first corner into (0,1,2) (0,2,3) (0,3,4) and the quad 1,5,6,2
    // into (1,5,6) (1,6,2), giving counts {3, 2}.
    for (int v : {0, 1, 2, 3, 4, 1, 5, 6, 2})
        connects.append(v);
    const host::MeshNodes nodes = host::createMesh("shape", points, counts, connects);
    ASSERT_FALSE(nodes.shape.isNull());

    MIntArray triangleCounts, triangleVertices;
    ASSERT_TRUE(MFnMesh(nodes.shape).getTriangles(triangleCounts, triangleVertices));
    EXPECT_EQ(valuesOf(triangleCounts), (std::vector<int>{3, 2}));
    EXPECT_EQ(valuesOf(triangleVertices),
              (std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4, 1, 5, 6, 1, 6, 2}));

    MItMeshPolygon faces(nodes.shape);
    std::vector<int> walked;
    // Walking every face's triangles through the iterator must yield the same vertex ids in the
    // same order as getTriangles, and each corner point must be the input point of that id.
    for (; !faces.isDone(); faces.next()) {
        int n = 0;
        faces.numTriangles(n);
        for (int t = 0; t < n; ++t) {
            MPointArray corners;
            MIntArray ids;
            ASSERT_TRUE(faces.getTriangle(t, corners, ids));
            for (unsigned k = 0; k < 3; ++k) {
                walked.push_back(ids[k]);
                EXPECT_EQ(corners[k], points[unsigned(ids[k])]);
            }
        }
        MPointArray all;
        MIntArray allIds;
        ASSERT_TRUE(faces.getTriangles(all, allIds));
        EXPECT_EQ(allIds.length(), unsigned(3 * n));
    }
    EXPECT_EQ(walked, valuesOf(triangleVertices));

    int previous = -1;
    ASSERT_TRUE(faces.setIndex(1, previous));
    EXPECT_EQ(faces.index(), 1);
    MPointArray corners;
    MIntArray ids;
    // Face 1 is the quad with two triangles, so triangle 2 is out of range; index 2 is past the
    // two faces, and the failed setIndex leaves the iterator on face 1.
    EXPECT_EQ(faces.getTriangle(2, corners, ids), MStatus::kInvalidParameter);
    EXPECT_EQ(faces.setIndex(2, previous), MStatus::kInvalidParameter);
    EXPECT_EQ(faces.index(), 1);
}

TEST_F(MeshTest, VertexIteratorNeighboursAndComponents)
{
    host::PlaneOptions options;
    options.subdivisionsX = 3;
    options.subdivisionsY = 2;
    const host::MeshNodes plane = host::polyPlane(options);
    MObject shape = plane.shape;
    MItMeshVertex vertices(shape);
    EXPECT_EQ(vertices.count(), 12);
    const std::vector<std::vector<int>> expected = {
        {1, 4}, {0, 2, 5}, {1, 3, 6}, {2, 7}, {0, 5, 8}, {1, 4, 6, 9},
    };
    int v = 0;
    // The plane has rows of four vertices, so each neighbour set is the vertices left, right,
    // above and below that exist, in ascending order.
    for (; !vertices.isDone() && v < int(expected.size()); vertices.next(), ++v) {
        EXPECT_EQ(vertices.index(), v);
        MIntArray neighbours;
        ASSERT_TRUE(vertices.getConnectedVertices(neighbours));
        EXPECT_EQ(valuesOf(neighbours), expected[size_t(v)]) << v;
    }
    int previous = -1;
    // The loop stopped after stepping to vertex 6, which setIndex reports as the previous index.
    // Vertex 10 is row 2, column 2: x = -0.5 + 2/3 = 1/6 and z = 0.5 - 2 × 0.5 = -0.5.
    ASSERT_TRUE(vertices.setIndex(10, previous));
    EXPECT_EQ(previous, 6);
    EXPECT_EQ(vertices.position(), MPoint(1.0 / 6, 0, -0.5));
    EXPECT_EQ(vertices.setIndex(12, previous), MStatus::kInvalidParameter);

    // A component walk keeps the component's order.
    MFnSingleIndexedComponent component;
    MObject picked = component.create(MFn::kMeshVertComponent);
    for (int e : {7, 2, 9})
        component.addElement(e);
    MItMeshVertex walk(pathOf(shape), picked);
    std::vector<int> order;
    for (; !walk.isDone(); walk.next())
        order.push_back(walk.index());
    EXPECT_EQ(order, (std::vector<int>{7, 2, 9}));
    EXPECT_EQ(walk.count(), 3);

    MStatus status;
    MFnSingleIndexedComponent faces;
    MObject faceComponent = faces.create(MFn::kMeshPolygonComponent);
    faces.addElement(1);
    // A polygon component is refused by the vertex iterator, which is then immediately done.
    MItMeshVertex refused(pathOf(shape), faceComponent, &status);
    EXPECT_EQ(status, MStatus::kInvalidParameter);
    EXPECT_TRUE(refused.isDone());
    // Vertex 12 is one past the last of the 12 vertices, so the same component now fails.
    component.addElement(12);
    MItMeshVertex outOfRange(pathOf(shape), picked, &status);
    EXPECT_EQ(status, MStatus::kInvalidParameter);

    MItMeshPolygon faceWalk(pathOf(shape), faceComponent, &status);
    ASSERT_TRUE(status);
    EXPECT_EQ(faceWalk.index(), 1);
    MIntArray corners;
    faceWalk.getVertices(corners);
    // Face 1 is the second quad of the first row: vertices 1, 2, then 6, 5 in the row above.
    EXPECT_EQ(valuesOf(corners), (std::vector<int>{1, 2, 6, 5}));

    // Component strings are resolved against the mesh's counts.
    MSelectionList selection;
    // Index 11 is the last vertex of the 12, so index 12 cannot be added.
    EXPECT_TRUE(selection.add("pPlane1.vtx[11]"));
    EXPECT_FALSE(selection.add("pPlane1.vtx[12]"));
}

TEST_F(MeshTest, UVsReadWriteAndLookUp)
{
    host::PlaneOptions options;
    options.width = 2;
    options.height = 2;
    options.subdivisionsX = 2;
    options.subdivisionsY = 2;
    const host::MeshNodes plane = host::polyPlane(options);
    MFnMesh mesh(plane.shape);
    MFloatArray u, v;
    ASSERT_TRUE(mesh.getUVs(u, v));
    // A 2×2 plane has 3×3 = 9 vertices and UVs; UV 5 is row 1, column 2, so u = 2/2 = 1 and v =
    // 1/2.
    ASSERT_EQ(u.length(), 9u);
    EXPECT_FLOAT_EQ(u[5], 1.0f);
    EXPECT_FLOAT_EQ(v[5], 0.5f);
    MIntArray uvCounts, uvIds;
    ASSERT_TRUE(mesh.getAssignedUVs(uvCounts, uvIds));
    EXPECT_EQ(valuesOf(uvCounts), (std::vector<int>{4, 4, 4, 4}));
    EXPECT_EQ(valuesOf(uvIds).size(), 16u);

    // The UV at a surface point, and the point at a UV.
    MPoint above(0.5, 3, 0.5);
    float2 uv;
    int face = -1;
    // The point projects onto the plane at (0.5, 0, 0.5); on this 2-wide plane u = (0.5 + 1)/2 =
    // 0.75 and v = (1 - 0.5)/2 = 0.25, inside face 1, the second face of the first row.
    ASSERT_TRUE(mesh.getUVAtPoint(above, uv, MSpace::kObject, nullptr, &face));
    EXPECT_FLOAT_EQ(uv[0], 0.75f);
    EXPECT_FLOAT_EQ(uv[1], 0.25f);
    EXPECT_EQ(face, 1);

    MItMeshPolygon faces(plane.shape);
    int previous;
    faces.setIndex(1, previous);
    MPoint at;
    float2 inside = {0.75f, 0.25f}, outside = {0.25f, 0.25f};
    ASSERT_TRUE(faces.getPointAtUV(at, inside));
    EXPECT_NEAR(at.x, 0.5, 1e-6);
    EXPECT_NEAR(at.z, 0.5, 1e-6);
    // (0.25, 0.25) lies in face 0's UV square, not face 1's, so the lookup on face 1 fails.
    EXPECT_EQ(faces.getPointAtUV(at, outside), MStatus::kFailure);

    // Remapping: every face to UV 0 ... then a bad map that changes nothing.
    MIntArray zeros(16, 0), counts(4, 4);
    ASSERT_TRUE(mesh.assignUVs(counts, zeros));
    // Three counts for four faces, and UV id 9 one past the nine UVs, are both refused; the ids
    // read back are still the zeros from the accepted call.
    EXPECT_EQ(mesh.assignUVs(MIntArray(3, 4), zeros), MStatus::kInvalidParameter);
    MIntArray tooHigh(16, 9);
    EXPECT_EQ(mesh.assignUVs(counts, tooHigh), MStatus::kInvalidParameter);
    mesh.getAssignedUVs(uvCounts, uvIds);
    EXPECT_EQ(valuesOf(uvIds), std::vector<int>(16, 0));

    // Without UVs both lookups fail.
    MObject data = quadData();
    // The quad made by quadData is given no UVs.
    EXPECT_EQ(MFnMesh(data).getUVAtPoint(above, uv), MStatus::kFailure);
    MItMeshPolygon bare(data);
    EXPECT_EQ(bare.getPointAtUV(at, inside), MStatus::kFailure);
}

TEST_F(MeshTest, PolygonNormals)
{
    const host::MeshNodes plane = host::polyPlane();
    MVector normal;
    ASSERT_TRUE(MFnMesh(plane.shape).getPolygonNormal(7, normal));
    EXPECT_EQ(normal, MVector(0, 1, 0));
    // The default plane has 100 faces, numbered 0 to 99.
    EXPECT_EQ(MFnMesh(plane.shape).getPolygonNormal(100, normal), MStatus::kInvalidParameter);

    // Rotated a quarter turn about X in world space: +Y goes to +Z.
    MMatrix rotation;
    // Row 1 of the matrix becomes (0, 0, 1) and row 2 becomes (0, -1, 0), so a +Y vector ends up
    // along +Z in world space.
    rotation(1, 1) = 0;
    rotation(1, 2) = 1;
    rotation(2, 1) = -1;
    rotation(2, 2) = 0;
    MFnMatrixData fn;
    MObject rotated = fn.create(rotation);
    ASSERT_TRUE(MFnDagNode(plane.transform).findPlug("matrix").setValue(rotated));
    ASSERT_TRUE(MFnMesh(pathOf(plane.shape)).getPolygonNormal(7, normal, MSpace::kWorld));
    EXPECT_NEAR(normal.x, 0, 1e-12);
    EXPECT_NEAR(normal.y, 0, 1e-12);
    EXPECT_NEAR(normal.z, 1, 1e-12);
}
