#include "core/MeshNeighbourTable.h"

#include "support/ThreadPoolSceneSupport.h"

#include <host/Geometry.h>
#include <host/Threads.h>

#include <maya/MIntArray.h>
#include <maya/MItMeshVertex.h>
#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned> row(const MeshNeighbourTable& table, unsigned v)
{
    return std::vector<unsigned>(table.begin(v), table.end(v));
}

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
    const std::vector<Case> cases = {
        {"a quad and a triangle sharing an edge", {4, 3}, {0, 1, 2, 3, 1, 0, 2}, {{1, 2, 3}, {0, 2}, {0, 1, 3}, {0, 2}}},
        {"a vertex beyond the mesh drops its two edges", {3}, {0, 1, 9}, {{1}, {0}, {}, {}}},
        {"a negative vertex drops its two edges", {3}, {0, -1, 2}, {{2}, {}, {0}, {}}},
        {"a count running past the list ends the faces", {3, 5}, {0, 1, 2, 3, 0}, {{1, 2}, {0, 2}, {0, 1}, {}}},
        {"no faces", {}, {}, {{}, {}, {}, {}}},
    };
    for (const Case& c : cases) {
        MeshNeighbourTable table;
        table.build(4, ints(c.counts), ints(c.vertices));
        ASSERT_EQ(table.vertexCount(), 4u) << c.name;
        for (unsigned v = 0; v < 4; ++v)
            EXPECT_EQ(row(table, v), c.expected[v]) << c.name << ", vertex " << v;
    }
}
