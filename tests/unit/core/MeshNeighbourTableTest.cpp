/*
 * Tests that MeshNeighbourTable gives each vertex a row, read through begin and end, of the
 * vertices it shares an edge with. The order must match MItMeshVertex::getConnectedVertices at one
 * and eight threads. A table is built either from a mesh shape or from a vertex count with face
 * counts and vertex lists, and lists that do not fit the mesh are cut. update rebuilds and returns
 * true only when the faces or vertex count differ, and it leaves the table unchanged when the
 * shape cannot be read.
 */
#include "core/MeshNeighbourTable.h"

#include "core/StatusException.h"
#include "support/ThreadPoolSceneSupport.h"

#include <host/Geometry.h>
#include <host/Threads.h>

#include <maya/MIntArray.h>
#include <maya/MItMeshVertex.h>
#include <maya/MPoint.h>
#include <maya/MPointArray.h>
#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies one vertex's row so rows compare as vectors, order included.
std::vector<unsigned> row(const MeshNeighbourTable& table, unsigned v)
{
    return std::vector<unsigned>(table.begin(v), table.end(v));
}

// Puts plain values into the MIntArray form build takes.
MIntArray ints(const std::vector<int>& values)
{
    MIntArray array;
    for (int value : values)
        array.append(value);
    return array;
}

using WithThreadPool = ThreadPoolScene;

} // namespace

TEST_F(WithThreadPool, EveryVertexListsTheVerticesItSharesAnEdgeWithAsTheMeshGivesThem)
{
    host::PlaneOptions plane;
    plane.subdivisionsX = 7;
    plane.subdivisionsY = 5;
    host::SphereOptions sphere;
    sphere.subdivisionsAxis = 12;
    sphere.subdivisionsHeight = 9; // quads, and triangles at the poles
    const std::vector<host::MeshNodes> meshes = {host::polyPlane(plane), host::polySphere(sphere),
                                                 host::polyCylinder()};
    for (const host::MeshNodes& mesh : meshes) {
        MObject shape = mesh.shape;
        // The thread count is set before each build, so rows must not depend on how the work is
        // split.
        for (unsigned threads : {1u, 8u}) {
            host::setThreadCount(threads);
            MeshNeighbourTable table;
            table.build(shape);
            MItMeshVertex walk(shape);
            ASSERT_EQ(table.vertexCount(), static_cast<unsigned>(walk.count()));
            for (; !walk.isDone(); walk.next()) {
                MIntArray connected;
                walk.getConnectedVertices(connected);
                std::vector<unsigned> expected;
                for (unsigned i = 0; i < connected.length(); ++i)
                    expected.push_back(static_cast<unsigned>(connected[i]));
                // Vector equality checks order as well as membership.
                EXPECT_EQ(row(table, static_cast<unsigned>(walk.index())), expected)
                    << "vertex " << walk.index() << " on " << threads << " threads";
            }
        }
    }
}

TEST(MeshNeighbourTable, FaceListsThatDoNotFitTheMeshLeaveOutWhatLiesOutside)
{
    struct Case {
        std::string name;
        std::vector<int> counts, vertices;
        std::vector<std::vector<unsigned>> expected; // by vertex, over 4 vertices
    };
    // A 9 beyond the four vertices drops edges 1-9 and 9-0, keeping 0-1. The second face's count
    // of 5 needs entries 3 to 7 of a five-entry list, so only the first triangle counts. The
    // shared edge 0-1 is listed once per vertex.
    const std::vector<Case> cases = {
        {"a quad and a triangle sharing an edge", {4, 3}, {0, 1, 2, 3, 1, 0, 2}, {{1, 2, 3}, {0, 2}, {0, 1, 3}, {0, 2}}},
        {"a vertex beyond the mesh drops its two edges", {3}, {0, 1, 9}, {{1}, {0}, {}, {}}},
        {"a negative vertex drops its two edges", {3}, {0, -1, 2}, {{2}, {}, {0}, {}}},
        {"a count running past the list ends the faces", {3, 5}, {0, 1, 2, 3, 0}, {{1, 2}, {0, 2}, {0, 1}, {}}},
        {"no faces", {}, {}, {{}, {}, {}, {}}},
    };
    for (const Case& c : cases) {
        MeshNeighbourTable table;
        // The vertex count comes from the first argument, so rows exist even for vertices no face
        // names.
        table.build(4, ints(c.counts), ints(c.vertices));
        ASSERT_EQ(table.vertexCount(), 4u) << c.name;
        for (unsigned v = 0; v < 4; ++v)
            EXPECT_EQ(row(table, v), c.expected[v]) << c.name << ", vertex " << v;
    }
}

TEST_F(WithThreadPool, UpdateBuildsAgainOnlyWhenTheFacesOrTheVertexCountDiffer)
{
    // A square of two triangles split along 0-3, then meshes over the same points (and a fifth).
    auto mesh = [](unsigned pointCount, const std::vector<int>& counts, const std::vector<int>& vertices) {
        MPointArray points;
        for (unsigned v = 0; v < pointCount; ++v)
            points.append(MPoint(v % 2, v / 2, 0));
        return host::createMesh("square", points, ints(counts), ints(vertices)).shape;
    };
    // Triangles 0-1-3 and 0-3-2 share the diagonal 0-3.
    const MObject first = mesh(4, {3, 3}, {0, 1, 3, 0, 3, 2});
    struct Case {
        std::string name;
        unsigned pointCount;
        std::vector<int> counts, vertices;
        bool builds;
    };
    // The first case uses a different mesh object with equal faces and must not rebuild, so update
    // compares faces and vertex count, not the object.
    const std::vector<Case> cases = {
        {"the same faces on another mesh", 4, {3, 3}, {0, 1, 3, 0, 3, 2}, false},
        {"the other diagonal, with the same counts", 4, {3, 3}, {0, 1, 2, 1, 3, 2}, true},
        {"one quad", 4, {4}, {0, 1, 3, 2}, true},
        {"a fifth vertex on no face", 5, {3, 3}, {0, 1, 3, 0, 3, 2}, true},
    };
    for (const Case& c : cases) {
        MeshNeighbourTable kept;
        // An empty table always builds on its first update.
        ASSERT_TRUE(kept.update(first)) << c.name;
        const MObject other = mesh(c.pointCount, c.counts, c.vertices);
        EXPECT_EQ(kept.update(other), c.builds) << c.name;
        // A second update with the same mesh finds nothing changed.
        EXPECT_FALSE(kept.update(other)) << c.name;
        MeshNeighbourTable fresh;
        fresh.build(other);
        ASSERT_EQ(kept.vertexCount(), fresh.vertexCount()) << c.name;
        for (unsigned v = 0; v < fresh.vertexCount(); ++v)
            EXPECT_EQ(row(kept, v), row(fresh, v)) << c.name << ", vertex " << v;
    }

    // A table built from lists is the table of a mesh with those faces; what cannot be read
    // leaves the table as it was.
    MeshNeighbourTable fromLists;
    // The same faces as `first`, so updating from `first` finds nothing to rebuild.
    fromLists.build(4, ints({3, 3}), ints({0, 1, 3, 0, 3, 2}));
    EXPECT_FALSE(fromLists.update(first));
    // A null object cannot be read, so update throws StatusException.
    EXPECT_THROW(fromLists.update(MObject()), StatusException);
    // After the throw the table still matches `first`: no rebuild, and row 0 is unchanged.
    EXPECT_FALSE(fromLists.update(first));
    EXPECT_EQ(row(fromLists, 0), (std::vector<unsigned>{1, 2, 3}));
}
