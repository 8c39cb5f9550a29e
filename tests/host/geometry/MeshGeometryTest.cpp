// The host's mesh record and the procedural primitives: validation, adjacency, fan triangles,
// Maya's vertex order and UV layout, and exact X symmetry.

#include "geometry/MeshGeometry.h"
#include "geometry/ClosestPointTree.h"
#include "geometry/PolyPrimitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

using host::MeshGeometry;
using host::Vec3;

namespace {

// x = i, y = i² mod 7 and z = 0.5i, e.g. (3, 2, 1.5) for i = 3; all points are finite and
// distinct, so failures in create come only from the faces given.
std::vector<Vec3> somePoints(int n)
{
    std::vector<Vec3> points;
    for (int i = 0; i < n; ++i)
        points.push_back({double(i), double(i * i % 7), 0.5 * i});
    return points;
}

// Neighbours straight from the definition: every vertex next to v around some face.
std::vector<int> naiveNeighbours(const MeshGeometry& mesh, int v)
{
    // The set sorts and removes duplicates, which matches the ascending, once-each order the
    // topology's neighbours are checked against.
    std::set<int> found;
    const auto& topo = mesh.topology();
    for (int f = 0; f < topo.numPolygons(); ++f) {
        const auto face = topo.faceVertices(f);
        for (int k = 0; k < face.size(); ++k)
            if (face[k] == v) {
                found.insert(face[(k + 1) % face.size()]);
                found.insert(face[(k + face.size() - 1) % face.size()]);
            }
    }
    return {found.begin(), found.end()};
}

Vec3 faceNormal(const MeshGeometry& mesh, int f)
{
    // Newell's normal: robust for any planar polygon.
    Vec3 n;
    const auto face = mesh.topology().faceVertices(f);
    // The sum is not normalised and its length is twice the polygon's area; the tests only use its
    // sign and direction.
    for (int k = 0; k < face.size(); ++k) {
        const Vec3& a = mesh.points()[size_t(face[k])];
        const Vec3& b = mesh.points()[size_t(face[(k + 1) % face.size()])];
        n = n + Vec3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
    }
    return n;
}

Vec3 faceCentre(const MeshGeometry& mesh, int f)
{
    Vec3 c;
    const auto face = mesh.topology().faceVertices(f);
    for (int v : face)
        c = c + mesh.points()[size_t(v)];
    // The plain average of the corners, used as the outward reference for shapes centred on the
    // origin.
    return c * (1.0 / face.size());
}

double uvArea(const MeshGeometry& mesh, int f)
{
    const auto& topo = mesh.topology();
    double area = 0.0;
    // Shoelace sum over the face's corner UV ids; the result is positive when the UVs wind
    // counter-clockwise in (u, v).
    for (int k = 0; k < topo.counts()[size_t(f)]; ++k) {
        const int a = mesh.uvId(topo.faceOffset(f) + k);
        const int b = mesh.uvId(topo.faceOffset(f) + (k + 1) % topo.counts()[size_t(f)]);
        area += mesh.uArray()[size_t(a)] * mesh.vArray()[size_t(b)] -
                mesh.uArray()[size_t(b)] * mesh.vArray()[size_t(a)];
    }
    return area / 2;
}

std::shared_ptr<MeshGeometry> mustMake(std::shared_ptr<MeshGeometry> mesh, const std::string& error)
{
    // The error is reported, but a null result is still returned so the caller's ASSERT stops the
    // test.
    EXPECT_TRUE(mesh) << error;
    return mesh;
}

} // namespace

TEST(MeshTopology, RejectsBadFacesWithAReason)
{
    struct Case {
        const char* name;
        int vertices;
        std::vector<int> counts, connects;
        const char* reason;
    };
    const Case cases[] = {
        {"too few corners", 4, {2}, {0, 1}, "face 0 has 2 vertices"},
        {"counts exceed connects", 4, {4}, {0, 1, 2}, "add up to 4 but 3"},
        {"connects exceed counts", 4, {3}, {0, 1, 2, 3}, "add up to 3 but 4"},
        {"vertex out of range", 4, {3, 3}, {0, 1, 2, 0, 2, 4}, "face 1 uses vertex 4"},
        {"negative vertex", 4, {3}, {0, -1, 2}, "uses vertex -1"},
        {"repeated vertex", 4, {4}, {0, 1, 0, 2}, "uses vertex 0 twice"},
    };
    // Each case must fail, and its message must contain the reason text, which quotes the face,
    // vertex or sums involved.
    for (const Case& c : cases) {
        std::string error;
        auto mesh = MeshGeometry::create(somePoints(c.vertices), c.counts, c.connects, error);
        EXPECT_FALSE(mesh) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    auto nan = somePoints(3);
    nan[1].y = std::nan("");
    // A non-finite coordinate is rejected with the index of its point.
    EXPECT_FALSE(MeshGeometry::create(nan, {3}, {0, 1, 2}, error));
    EXPECT_NE(error.find("point 1 is not finite"), std::string::npos) << error;
}

TEST(MeshTopology, FanTrianglesAndNumbering)
{
    // A triangle, a pentagon and a quad: fans (0,1,2) (0,2,3) ... from each face's first corner.
    std::string error;
    // Faces: triangle 0,1,2; pentagon 2,3,4,5,6; quad 8,7,6,5. The pentagon fans into three
    // triangles and the quad into two, so the faces start at triangles 0, 1 and 4.
    auto mesh = MeshGeometry::create(somePoints(9), {3, 5, 4}, {0, 1, 2, 2, 3, 4, 5, 6, 8, 7, 6, 5},
                                     error);
    ASSERT_TRUE(mesh) << error;
    const auto& topo = mesh->topology();
    EXPECT_EQ(topo.numTriangles(), 1 + 3 + 2);
    EXPECT_EQ(topo.firstTriangle(0), 0);
    EXPECT_EQ(topo.firstTriangle(1), 1);
    EXPECT_EQ(topo.firstTriangle(2), 4);
    const std::vector<int> faceOf = {0, 1, 1, 1, 2, 2};
    for (int t = 0; t < topo.numTriangles(); ++t)
        EXPECT_EQ(topo.faceOfTriangle(t), faceOf[size_t(t)]) << t;

    int slots[3];
    // Triangle 2 of the pentagon is its last fan (2,5,6); slots are positions in connects, so they
    // are mapped back to vertex ids.
    topo.triangleFaceVertices(1, 2, slots);
    EXPECT_EQ(topo.connects()[size_t(slots[0])], 2);
    EXPECT_EQ(topo.connects()[size_t(slots[1])], 5);
    EXPECT_EQ(topo.connects()[size_t(slots[2])], 6);
}

TEST(MeshTopology, NeighboursAreEdgeSharingVerticesAscendingOnce)
{
    std::string error;
    // A plane, an odd-axis cylinder, a sphere, and two faces sharing edge 3-2 with vertex 5 left
    // unused, which must have no neighbours.
    std::vector<std::shared_ptr<MeshGeometry>> meshes = {
        mustMake(host::makePlane(1, 1, 3, 2, error), error),
        mustMake(host::makeCylinder(1, 2, 5, 2, error), error),
        mustMake(host::makeSphere(1, 6, 4, error), error),
        // Two faces with a shared edge plus an unused vertex (index 5).
        mustMake(MeshGeometry::create(somePoints(6), {4, 3}, {0, 1, 2, 3, 3, 2, 4}, error), error),
    };
    for (const auto& mesh : meshes) {
        ASSERT_TRUE(mesh);
        for (int v = 0; v < mesh->numVertices(); ++v) {
            const auto n = mesh->topology().neighbours(v);
            EXPECT_EQ(std::vector<int>(n.begin(), n.end()), naiveNeighbours(*mesh, v)) << v;
        }
    }
    // A plane corner, edge and centre vertex (3×2 plane, rows of 4).
    const auto& plane = meshes[0]->topology();
    auto list = [](host::IndexSpan s) { return std::vector<int>(s.begin(), s.end()); };
    // Rows of four: corner 0 touches 1 and 4, edge vertex 1 touches 0, 2 and 5, inner vertex 5
    // touches 1, 4, 6 and 9.
    EXPECT_EQ(list(plane.neighbours(0)), (std::vector<int>{1, 4}));
    EXPECT_EQ(list(plane.neighbours(1)), (std::vector<int>{0, 2, 5}));
    EXPECT_EQ(list(plane.neighbours(5)), (std::vector<int>{1, 4, 6, 9}));
    EXPECT_EQ(meshes[3]->topology().neighbours(5).size(), 0);
}

TEST(MeshGeometry, UVAndPointEditsValidateFirst)
{
    std::string error;
    auto mesh = MeshGeometry::create(somePoints(4), {4}, {0, 1, 2, 3}, error);
    ASSERT_TRUE(mesh) << error;
    EXPECT_FALSE(mesh->hasUVs());
    // U and v lengths differ, three ids for four corners, and id 2 with only two UVs; each call
    // fails and no UVs are set.
    EXPECT_FALSE(mesh->setUVs({0, 1}, {0}, {0, 1, 1, 0}, error));
    EXPECT_FALSE(mesh->setUVs({0, 1}, {0, 1}, {0, 1, 1}, error));
    EXPECT_FALSE(mesh->setUVs({0, 1}, {0, 1}, {0, 1, 2, 0}, error));
    EXPECT_NE(error.find("UV id 2 at face vertex 2"), std::string::npos) << error;
    EXPECT_FALSE(mesh->hasUVs());
    // Ids {0, 1, 1, 0} give corner 2 the UV id 1.
    EXPECT_TRUE(mesh->setUVs({0, 1}, {0, 1}, {0, 1, 1, 0}, error)) << error;
    EXPECT_TRUE(mesh->hasUVs());
    EXPECT_EQ(mesh->uvId(2), 1);

    const auto before = mesh->points();
    // Three points for four vertices, index 4 out of range, and an infinite coordinate; the points
    // must be unchanged afterwards.
    EXPECT_FALSE(mesh->setPoints(somePoints(3), error));
    EXPECT_FALSE(mesh->setPoint(4, {0, 0, 0}, error));
    EXPECT_FALSE(mesh->setPoint(0, {0, HUGE_VAL, 0}, error));
    EXPECT_EQ(mesh->points(), before);

    // A copy shares the topology but not the values.
    MeshGeometry copy = *mesh;
    EXPECT_TRUE(copy.setPoint(0, {9, 9, 9}, error));
    copy.setColour(2, {1, 0, 0, 1});
    EXPECT_EQ(mesh->points(), before);
    EXPECT_FALSE(mesh->hasColours());
    // The copy shares the topology object itself, yet its point and colour edits leave the
    // original alone; the other colours of the copy read as unsetColour.
    EXPECT_EQ(&copy.topology(), &mesh->topology());
    EXPECT_EQ(copy.colours()[0], MeshGeometry::unsetColour());
    EXPECT_EQ(copy.colours()[2], (host::Colour{1, 0, 0, 1}));
}

TEST(MeshGeometry, ClosestPointTreeIsBuiltOnceAndFollowsPointEdits)
{
    std::string error;
    auto mesh = host::makePlane(1, 1, 2, 2, error);
    ASSERT_TRUE(mesh) << error;
    const auto tree = mesh->closestPointTree();
    // Asking twice returns the same tree, and a copy with unchanged points reuses it.
    EXPECT_EQ(mesh->closestPointTree(), tree);

    MeshGeometry copy = *mesh;
    EXPECT_EQ(copy.closestPointTree(), tree); // same points, same tree
    // Vertex 4 is the centre (0, 0, 0) of the 2×2 plane; once it is moved to (0, 1, 0) the copy
    // builds a new tree while the original keeps the old one, so the closest points to (0, 2, 0)
    // differ.
    ASSERT_TRUE(copy.setPoint(4, {0, 1, 0}, error));
    const auto moved = copy.closestPointTree();
    EXPECT_NE(moved, tree);
    EXPECT_EQ(mesh->closestPointTree(), tree);

    host::ClosestPointTree::Hit hit;
    ASSERT_TRUE(moved->closest({0, 2, 0}, HUGE_VAL, hit));
    EXPECT_EQ(hit.closest.point, (Vec3{0, 1, 0}));
    ASSERT_TRUE(tree->closest({0, 2, 0}, HUGE_VAL, hit));
    EXPECT_EQ(hit.closest.point, (Vec3{0, 0, 0}));
}

TEST(PolyPrimitives, MayaDefaultsHaveMayaCountsAndFirstVertices)
{
    struct Case {
        const char* name;
        std::shared_ptr<MeshGeometry> mesh;
        int vertices, faces, uvs;
        Vec3 vertex0;
    };
    std::string error;
    // Plane 10×10: 11×11 = 121 vertices and UVs. Cylinder 20×1: two rings of 20 plus 2 cap
    // centres, 20 quads plus 40 cap triangles, a 21×2 side grid plus 21 UVs per cap. Sphere 20×20:
    // 19 rings of 20 plus 2 poles, a 21×19 UV grid plus 40 pole UVs.
    const Case cases[] = {
        {"plane", host::makePlane(1, 1, 10, 10, error), 121, 100, 121, {-0.5, 0, 0.5}},
        {"cylinder", host::makeCylinder(1, 2, 20, 1, error), 42, 60, 84, {0.951057, -1, -0.309017}},
        {"sphere", host::makeSphere(1, 20, 20, error), 382, 400, 439,
         {0.148778, -0.987688, -0.0483409}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.mesh) << c.name << ": " << error;
        EXPECT_EQ(c.mesh->numVertices(), c.vertices) << c.name;
        EXPECT_EQ(c.mesh->numPolygons(), c.faces) << c.name;
        EXPECT_EQ(c.mesh->numUVs(), c.uvs) << c.name;
        EXPECT_TRUE(c.mesh->hasUVs()) << c.name;
        EXPECT_NEAR(c.mesh->points()[0].x, c.vertex0.x, 1e-6) << c.name;
        EXPECT_NEAR(c.mesh->points()[0].y, c.vertex0.y, 1e-6) << c.name;
        EXPECT_NEAR(c.mesh->points()[0].z, c.vertex0.z, 1e-6) << c.name;
    }
    // The plane's first face and its UVs.
    const auto& plane = *cases[0].mesh;
    const auto face = plane.topology().faceVertices(0);
    // Rows of 11 vertices, so the first face goes 0, 1, then 12, 11 in the next row; UV 12 is one
    // step of 1/10 in both u and v.
    EXPECT_EQ(std::vector<int>(face.begin(), face.end()), (std::vector<int>{0, 1, 12, 11}));
    EXPECT_FLOAT_EQ(plane.uArray()[12], 0.1f);
    EXPECT_FLOAT_EQ(plane.vArray()[12], 0.1f);
    // The sphere's poles come last, then its pole triangles.
    const auto& sphere = *cases[2].mesh;
    // 18 bands of 20 quads fill faces 0 to 359, and the pole triangles start at face 360.
    EXPECT_EQ(sphere.points()[380], (Vec3{0, -1, 0}));
    EXPECT_EQ(sphere.points()[381], (Vec3{0, 1, 0}));
    EXPECT_EQ(sphere.topology().counts()[359], 4);
    EXPECT_EQ(sphere.topology().counts()[360], 3);
}

TEST(PolyPrimitives, ClosedShapesFaceOutwardWithOneUVPerCornerAndNoFlippedUVs)
{
    std::string error;
    const std::pair<const char*, std::shared_ptr<MeshGeometry>> meshes[] = {
        {"plane", host::makePlane(2, 3, 4, 3, error)},
        {"cylinder", host::makeCylinder(1.5, 4, 8, 3, error)},
        {"sphere", host::makeSphere(2, 8, 6, error)},
        {"odd sphere", host::makeSphere(1, 7, 5, error)},
    };
    for (const auto& [name, mesh] : meshes) {
        ASSERT_TRUE(mesh) << name << ": " << error;
        // On closed shapes, which are centred on the origin, the normal must point away from the
        // centre; the plane's faces must point up along +Y.
        const bool closed = std::string(name) != "plane";
        std::map<std::pair<int, int>, int> edgeUses;
        for (int f = 0; f < mesh->numPolygons(); ++f) {
            const Vec3 n = faceNormal(*mesh, f);
            const double outward = closed ? host::dot(n, faceCentre(*mesh, f)) : n.y;
            EXPECT_GT(outward, 0.0) << name << " face " << f;
            // A positive UV area means no face has mirrored UVs.
            EXPECT_GT(uvArea(*mesh, f), 0.0) << name << " face " << f;
            const auto face = mesh->topology().faceVertices(f);
            for (int k = 0; k < face.size(); ++k) {
                const int a = face[k], b = face[(k + 1) % face.size()];
                ++edgeUses[{std::min(a, b), std::max(a, b)}];
            }
        }
        // Every edge of a closed shape must be shared by exactly two faces; only the plane may
        // have border edges used once.
        for (const auto& [edge, uses] : edgeUses)
            EXPECT_TRUE(uses == 2 || (!closed && uses == 1))
                << name << " edge " << edge.first << "-" << edge.second << " used " << uses;
    }
}

TEST(PolyPrimitives, EvenAxisShapesAreExactlySymmetricAcrossX)
{
    std::string error;
    const std::pair<const char*, std::shared_ptr<MeshGeometry>> meshes[] = {
        {"plane", host::makePlane(1.3, 0.7, 7, 5, error)},
        {"cylinder", host::makeCylinder(0.9, 2.5, 12, 3, error)},
        {"sphere", host::makeSphere(1.7, 20, 20, error)},
        {"sphere sx 6", host::makeSphere(1, 6, 3, error)},
    };
    for (const auto& [name, mesh] : meshes) {
        ASSERT_TRUE(mesh) << name << ": " << error;
        std::set<std::tuple<double, double, double>> points;
        for (const Vec3& p : mesh->points())
            points.insert({p.x, p.y, p.z});
        // Equal set and vertex counts mean no two vertices share a position; each point's mirror
        // must then appear with exactly equal coordinates, and x = 0 mirrors onto itself.
        EXPECT_EQ(points.size(), size_t(mesh->numVertices())) << name;
        for (const Vec3& p : mesh->points())
            EXPECT_TRUE(points.count({-p.x, p.y, p.z})) << name << " (" << p.x << " " << p.y << " " << p.z << ")";
    }
}

TEST(PolyPrimitives, BadParametersAreRefusedWithTheValue)
{
    std::string error;
    // Zero width, zero X subdivisions, a NaN height, a cylinder with 2 axis divisions, a negative
    // radius, a sphere with 1 height division, and huge subdivision counts are all refused, with
    // the messages checked naming the parameter, its value or the size limit.
    EXPECT_FALSE(host::makePlane(0, 1, 1, 1, error));
    EXPECT_NE(error.find("width"), std::string::npos) << error;
    EXPECT_FALSE(host::makePlane(1, 1, 0, 1, error));
    EXPECT_NE(error.find("subdivisionsX must be at least 1, not 0"), std::string::npos) << error;
    EXPECT_FALSE(host::makeCylinder(1, std::nan(""), 8, 1, error));
    EXPECT_FALSE(host::makeCylinder(1, 1, 2, 1, error));
    EXPECT_FALSE(host::makeSphere(-1, 8, 8, error));
    EXPECT_FALSE(host::makeSphere(1, 8, 1, error));
    EXPECT_FALSE(host::makeSphere(1, 100000, 100000, error));
    EXPECT_NE(error.find("too many subdivisions"), std::string::npos) << error;
}
