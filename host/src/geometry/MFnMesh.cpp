/*
 * Implements the MFnMesh function set on top of the host's MeshGeometry. A function set attaches
 * to a mesh object either directly or through a DAG path, and only a path attachment lets
 * world-space calls use the path's inclusive matrix. Queries read the shared, read-only geometry
 * through mesh(). Every edit goes through editMesh, which obtains editable MeshData, works on the
 * geometry from writableGeometry() and then calls meshChanged on the shape node. Creation checks
 * all input before it makes anything, then either fills a given MeshData owner or builds a
 * transform and shape pair. Ray and UV-at-point queries use the geometry's ClosestPointTree, or
 * test each listed face in turn when face ids are given.
 */
#include <maya/MFnMesh.h>

#include "geometry/ClosestPointTree.h"
#include "geometry/MeshData.h"
#include "graph/Graph.h"

#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MPointArray.h>

#include <host/Scene.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>

using host::MeshData;
using host::MeshGeometry;
using host::NodeRecord;
using host::report;
using host::Vec3;

namespace {

// Applies an edit to the object's own geometry (copied first when shared). The edit validates
// and changes nothing when it returns false.
MStatus editMesh(const MObject& object, const std::function<bool(MeshGeometry&)>& edit)
{
    // When the object cannot be edited, editableMeshData returns null and the status it fills in
    // is passed back unchanged.
    MStatus s;
    NodeRecord* shape = nullptr;
    MeshData* data = host::editableMeshData(object, &shape, s);
    if (!data)
        return s;
    // A data object that has no geometry gets a copy of the empty mesh, so every edit has
    // something to work on.
    if (!data->geometry())
        data->setGeometry(std::make_shared<MeshGeometry>(*host::emptyMesh()));
    if (!edit(*data->writableGeometry()))
        return MStatus::kInvalidParameter;
    // The shape is null when the object is a bare data object, so there is no node to notify.
    if (shape)
        host::meshChanged(*shape);
    return MStatus::kSuccess;
}

// Newell's normal of a face (any planar polygon), not normalised.
Vec3 newellNormal(const MeshGeometry& mesh, int face)
{
    // The vector is summed over the edges, so its length is twice the polygon's area and it points
    // along the winding. For example, the square (0,0,0),(1,0,0),(1,1,0),(0,1,0) gets z terms 0,
    // 0, (1-0)(1+1)=2 and 0, which gives (0,0,2).
    Vec3 n;
    const host::IndexSpan corners = mesh.topology().faceVertices(face);
    for (int k = 0; k < corners.size(); ++k) {
        const Vec3& a = mesh.points()[size_t(corners[k])];
        // The modulo joins the last corner back to the first, which closes the polygon.
        const Vec3& b = mesh.points()[size_t(corners[(k + 1) % corners.size()])];
        n = n + Vec3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
    }
    return n;
}

} // namespace

MFnMesh::MFnMesh(MObject& object, MStatus* status) { attach(object, status); }
MFnMesh::MFnMesh(const MObject& object, MStatus* status) { attach(object, status); }

// The path constructor gives its status through the out-parameter, because constructors cannot
// return one.
MFnMesh::MFnMesh(const MDagPath& path, MStatus* status)
{
    const MStatus s = setObject(path);
    if (status)
        *status = s;
}

MStatus MFnMesh::setObject(MObject& object)
{
    return setObject(static_cast<const MObject&>(object));
}

MStatus MFnMesh::setObject(const MObject& object)
{
    // Attaching without a path clears the stored path, so later world-space requests fall back to
    // object space.
    viaPath_ = false;
    path_ = MDagPath();
    return MFnBase::setObject(object);
}

MStatus MFnMesh::setObject(const MDagPath& path)
{
    // When the path leads to no mesh shape, a null object is attached instead.
    const MObject shape = host::meshShapeOfPath(path);
    MStatus s = setObject(shape.isNull() ? MObject() : shape);
    if (s) {
        // This runs after setObject(shape), which has just cleared viaPath_ and path_, so the path
        // is recorded only once the attach has succeeded.
        MDagPath::getAPathTo(shape, path_.get());
        viaPath_ = true;
    }
    return s;
}

// Only objects that resolve to mesh geometry are accepted.
bool MFnMesh::accepts(const MObject& object) const { return host::meshGeometry(object) != nullptr; }

std::shared_ptr<const MeshGeometry> MFnMesh::mesh(MStatus* status) const
{
    auto geometry = host::meshGeometry(object_);
    if (status)
        *status = geometry ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return geometry;
}

// Returns true and fills the matrix only for kWorld on a path-attached function set. In every
// other case the caller's matrix is left as it was.
bool MFnMesh::toWorld(MSpace::Space space, MMatrix& matrix) const
{
    if (!viaPath_ || space != MSpace::kWorld)
        return false;
    matrix = path_.get().inclusiveMatrix();
    return true;
}

int MFnMesh::numVertices(MStatus* status) const
{
    auto g = mesh(status);
    return g ? g->numVertices() : 0;
}

int MFnMesh::numPolygons(MStatus* status) const
{
    auto g = mesh(status);
    return g ? g->numPolygons() : 0;
}

int MFnMesh::numFaceVertices(MStatus* status) const
{
    auto g = mesh(status);
    return g ? g->topology().numFaceVertices() : 0;
}

int MFnMesh::numEdges(MStatus* status) const
{
    auto g = mesh(status);
    if (!g)
        return 0;
    // Each edge appears in the neighbour lists of both its endpoints, so the sum is halved. For a
    // single triangle, each vertex has 2 neighbours, so 6/2 gives 3 edges.
    int twice = 0;
    for (int v = 0; v < g->numVertices(); ++v)
        twice += g->topology().neighbours(v).size();
    return twice / 2;
}

int MFnMesh::numUVs(MStatus* status) const
{
    auto g = mesh(status);
    return g ? g->numUVs() : 0;
}

MStatus MFnMesh::getPoints(MPointArray& vertexArray, MSpace::Space space) const
{
    MStatus s;
    auto g = mesh(&s);
    if (!g)
        return s;
    MMatrix m;
    const bool world = toWorld(space, m);
    vertexArray.setLength(unsigned(g->numVertices()));
    for (int v = 0; v < g->numVertices(); ++v) {
        const MPoint p = host::toMPoint(g->points()[size_t(v)]);
        // In world space each object-space point is multiplied by the path's inclusive matrix.
        vertexArray[unsigned(v)] = world ? p * m : p;
    }
    return MStatus::kSuccess;
}

MStatus MFnMesh::getPoint(int vertexId, MPoint& position, MSpace::Space space) const
{
    MStatus s;
    auto g = mesh(&s);
    if (!g)
        return s;
    // Out-of-range ids are rejected before any point is read.
    if (vertexId < 0 || vertexId >= g->numVertices())
        return MStatus::kInvalidParameter;
    MMatrix m;
    position = host::toMPoint(g->points()[size_t(vertexId)]);
    if (toWorld(space, m))
        position = position * m;
    return MStatus::kSuccess;
}

MStatus MFnMesh::setPoints(const MPointArray& vertexArray, MSpace::Space space)
{
    MMatrix m;
    const bool world = toWorld(space, m);
    // The inverse is applied only when world is true, which maps world-space input back to object
    // space before it is stored.
    const MMatrix toObject = m.inverse();
    std::vector<Vec3> points(vertexArray.length());
    for (unsigned i = 0; i < vertexArray.length(); ++i)
        points[i] = host::toVec3(world ? vertexArray[i] * toObject : vertexArray[i]);
    // MeshGeometry::setPoints checks the new array; its error text is dropped and only the status
    // is returned.
    return editMesh(object_, [&](MeshGeometry& g) {
        std::string error;
        return g.setPoints(std::move(points), error);
    });
}

MStatus MFnMesh::setPoint(int vertexId, const MPoint& position, MSpace::Space space)
{
    MMatrix m;
    // A world-space position is brought into object space with the inverse matrix before the edit.
    const Vec3 p = host::toVec3(toWorld(space, m) ? position * m.inverse() : position);
    return editMesh(object_, [&](MeshGeometry& g) {
        std::string error;
        return g.setPoint(vertexId, p, error);
    });
}

MObject MFnMesh::create(int numVertices, int numPolygons, const MPointArray& vertexArray,
                        const MIntArray& polygonCounts, const MIntArray& polygonConnects,
                        MObject parentOrOwner, MStatus* status)
{
    // Without UV arrays, createMesh gets null u and v pointers and sets no UVs.
    return createMesh(numVertices, numPolygons, vertexArray, polygonCounts, polygonConnects,
                      nullptr, nullptr, parentOrOwner, status);
}

MObject MFnMesh::create(int numVertices, int numPolygons, const MPointArray& vertexArray,
                        const MIntArray& polygonCounts, const MIntArray& polygonConnects,
                        const MFloatArray& uArray, const MFloatArray& vArray,
                        MObject parentOrOwner, MStatus* status)
{
    return createMesh(numVertices, numPolygons, vertexArray, polygonCounts, polygonConnects,
                      &uArray, &vArray, parentOrOwner, status);
}

// The two create overloads pass both UV pointers or neither, so vArray is dereferenced only when
// uArray is non-null.
MObject MFnMesh::createMesh(int numVertices, int numPolygons, const MPointArray& vertexArray,
                            const MIntArray& polygonCounts, const MIntArray& polygonConnects,
                            const MFloatArray* uArray, const MFloatArray* vArray,
                            MObject& parentOrOwner, MStatus* status)
{
    // Everything is checked before anything is made.
    if (numVertices < 0 || unsigned(numVertices) != vertexArray.length() || numPolygons < 0 ||
        unsigned(numPolygons) != polygonCounts.length())
        return report(status, MStatus::kInvalidParameter, MObject());
    std::vector<Vec3> points(vertexArray.length());
    for (unsigned i = 0; i < vertexArray.length(); ++i)
        points[i] = host::toVec3(vertexArray[i]);
    std::vector<int> counts(polygonCounts.length()), connects(polygonConnects.length());
    for (unsigned i = 0; i < polygonCounts.length(); ++i)
        counts[i] = polygonCounts[i];
    for (unsigned i = 0; i < polygonConnects.length(); ++i)
        connects[i] = polygonConnects[i];
    std::string error;
    std::shared_ptr<MeshGeometry> geometry =
        MeshGeometry::create(std::move(points), std::move(counts), std::move(connects), error);
    if (geometry && uArray) {
        std::vector<float> u(uArray->length()), v(vArray->length());
        for (unsigned i = 0; i < u.size(); ++i)
            u[i] = (*uArray)[i];
        for (unsigned i = 0; i < v.size(); ++i)
            v[i] = (*vArray)[i];
        // No UV ids are passed here, only the u and v arrays.
        if (!geometry->setUVs(std::move(u), std::move(v), {}, error))
            geometry.reset();
    }
    if (!geometry)
        return report(status, MStatus::kInvalidParameter, MObject());

    // When parentOrOwner is a data object, it must hold mesh data. It receives the geometry, no
    // nodes are made, and a MeshGeomData that wraps the owner is returned and attached.
    host::DataRecord* data = host::dataRecord(parentOrOwner);
    if (data) {
        if (data->apiType() != MFn::kMeshData)
            return report(status, MStatus::kInvalidParameter, MObject());
        auto* owner = static_cast<MeshData*>(data);
        owner->setGeometry(std::move(geometry));
        MObject geom(new host::MeshGeomData(host::Ref<MeshData>(owner)));
        setObject(geom);
        return report(status, MStatus::kSuccess, geom);
    }

    NodeRecord* parentNode = host::nodeRecord(parentOrOwner);
    // A non-null parent must be an in-graph node with the transform function set.
    if (!parentOrOwner.isNull() &&
        (!parentNode || !parentNode->inGraph() || !parentOrOwner.hasFn(MFn::kTransform)))
        return report(status, MStatus::kInvalidParameter, MObject());
    MStatus s;
    MObject transform = parentOrOwner;
    if (transform.isNull()) {
        // A new transform is made only when no parent was given. If the shape then fails, only
        // that new transform is deleted, and a caller's transform is kept.
        transform = host::createTransform("polySurface1", MObject::kNullObj, MMatrix(), &s);
        if (!s)
            return report(status, s, MObject());
    }
    MObject shape = host::createNode("mesh", "polySurfaceShape1", transform, &s);
    if (!s) {
        if (parentOrOwner.isNull())
            host::deleteNode(transform);
        return report(status, s, MObject());
    }
    NodeRecord& shapeNode = *host::nodeRecord(shape);
    host::locate(shapeNode, host::builtins().inMesh, nullptr, true)
        .cell->setData(host::makeRef<MeshData>(std::move(geometry)));
    host::meshChanged(shapeNode);
    setObject(shape);
    // The call returns the transform it created, or the new shape when the caller supplied the
    // parent; either way the function set ends up attached to the shape.
    return report(status, MStatus::kSuccess, parentOrOwner.isNull() ? transform : shape);
}

MStatus MFnMesh::getVertices(MIntArray& vertexCount, MIntArray& vertexList) const
{
    MStatus s;
    auto g = mesh(&s);
    if (!g)
        return s;
    const auto& topo = g->topology();
    // The counts and connects are copied from the topology as they are stored, and numFaceVertices
    // gives the length of the connects.
    vertexCount.setLength(unsigned(topo.numPolygons()));
    vertexList.setLength(unsigned(topo.numFaceVertices()));
    for (int f = 0; f < topo.numPolygons(); ++f)
        vertexCount[unsigned(f)] = topo.counts()[size_t(f)];
    for (int i = 0; i < topo.numFaceVertices(); ++i)
        vertexList[unsigned(i)] = topo.connects()[size_t(i)];
    return MStatus::kSuccess;
}

MStatus MFnMesh::getPolygonVertices(int polygonId, MIntArray& vertexList) const
{
    MStatus s;
    auto g = mesh(&s);
    if (!g)
        return s;
    if (polygonId < 0 || polygonId >= g->numPolygons())
        return MStatus::kInvalidParameter;
    const host::IndexSpan corners = g->topology().faceVertices(polygonId);
    vertexList.setLength(unsigned(corners.size()));
    for (int k = 0; k < corners.size(); ++k)
        vertexList[unsigned(k)] = corners[k];
    return MStatus::kSuccess;
}

MStatus MFnMesh::getTriangles(MIntArray& triangleCounts, MIntArray& triangleVertices) const
{
    MStatus s;
    auto g = mesh(&s);
    if (!g)
        return s;
    const auto& topo = g->topology();
    triangleCounts.setLength(unsigned(topo.numPolygons()));
    // The buffer is sized from topo.numTriangles(), so that value must equal the sum of corners
    // minus 2 over all faces.
    triangleVertices.setLength(unsigned(3 * topo.numTriangles()));
    unsigned out = 0;
    for (int f = 0; f < topo.numPolygons(); ++f) {
        const host::IndexSpan corners = topo.faceVertices(f);
        triangleCounts[unsigned(f)] = corners.size() - 2;
        // Each face is split as a fan from corner 0. For a quad 0,1,2,3 this gives (0,1,2) and
        // (0,2,3), with a count of 2.
        for (int t = 0; t + 2 < corners.size(); ++t) {
            triangleVertices[out++] = corners[0];
            triangleVertices[out++] = corners[t + 1];
            triangleVertices[out++] = corners[t + 2];
        }
    }
    return MStatus::kSuccess;
}

MStatus MFnMesh::getPolygonNormal(int polygonId, MVector& normal, MSpace::Space space) const
{
    MStatus s;
    auto g = mesh(&s);
    if (!g)
        return s;
    if (polygonId < 0 || polygonId >= g->numPolygons())
        return MStatus::kInvalidParameter;
    Vec3 n = newellNormal(*g, polygonId);
    MMatrix m;
    // The inverse transpose is used only for world space on a path attachment.
    if (toWorld(space, m)) {
        // Normals transform by the inverse transpose; as a row vector: n · inverse(M)ᵀ.
        const MMatrix it = m.inverse().transpose();
        n = {n.x * it(0, 0) + n.y * it(1, 0) + n.z * it(2, 0),
             n.x * it(0, 1) + n.y * it(1, 1) + n.z * it(2, 1),
             n.x * it(0, 2) + n.y * it(1, 2) + n.z * it(2, 2)};
    }
    const double len = host::length(n);
    // A face with zero area has a zero-length Newell vector, and it returns a zero vector instead
    // of dividing by zero.
    normal = len > 0.0 ? MVector(n.x / len, n.y / len, n.z / len) : MVector();
    return MStatus::kSuccess;
}

MString MFnMesh::currentUVSetName(MStatus* status, int) const
{
    MStatus s;
    mesh(&s);
    // The set index is ignored, and "map1" is returned whenever a mesh is attached.
    return report(status, s, s ? MString("map1") : MString());
}

MStatus MFnMesh::getUVs(MFloatArray& uArray, MFloatArray& vArray, const MString*) const
{
    MStatus s;
    auto g = mesh(&s);
    if (!g)
        return s;
    // The u and v outputs are both sized by numUVs.
    uArray.setLength(unsigned(g->numUVs()));
    vArray.setLength(unsigned(g->numUVs()));
    for (int i = 0; i < g->numUVs(); ++i) {
        uArray[unsigned(i)] = g->uArray()[size_t(i)];
        vArray[unsigned(i)] = g->vArray()[size_t(i)];
    }
    return MStatus::kSuccess;
}

MStatus MFnMesh::setUVs(const MFloatArray& uArray, const MFloatArray& vArray, const MString*)
{
    std::vector<float> u(uArray.length()), v(vArray.length());
    for (unsigned i = 0; i < u.size(); ++i)
        u[i] = uArray[i];
    for (unsigned i = 0; i < v.size(); ++i)
        v[i] = vArray[i];
    return editMesh(object_, [&](MeshGeometry& g) {
        std::vector<int> ids = g.uvIds();
        // The existing per-face-vertex ids are kept only when all of them still index into the new
        // u array. For example, ids {0,5} with 4 new u values are cleared, because 5 >= 4.
        if (std::any_of(ids.begin(), ids.end(), [&](int id) { return size_t(id) >= u.size(); }))
            ids.clear();
        std::string error;
        return g.setUVs(std::move(u), std::move(v), std::move(ids), error);
    });
}

MStatus MFnMesh::assignUVs(const MIntArray& uvCounts, const MIntArray& uvIds, const MString*)
{
    return editMesh(object_, [&](MeshGeometry& g) {
        const auto& counts = g.topology().counts();
        // uvCounts must match every face's corner count exactly, otherwise nothing changes.
        if (uvCounts.length() != counts.size())
            return false;
        for (size_t f = 0; f < counts.size(); ++f)
            if (uvCounts[unsigned(f)] != counts[f])
                return false;
        std::vector<int> ids(uvIds.length());
        for (unsigned i = 0; i < ids.size(); ++i)
            ids[i] = uvIds[i];
        std::string error;
        // Only the ids are replaced here; the current u and v values are passed back in unchanged.
        return g.setUVs(g.uArray(), g.vArray(), std::move(ids), error);
    });
}

MStatus MFnMesh::getAssignedUVs(MIntArray& uvCounts, MIntArray& uvIds, const MString*) const
{
    MStatus s;
    auto g = mesh(&s);
    if (!g)
        return s;
    const auto& counts = g->topology().counts();
    uvCounts.setLength(unsigned(counts.size()));
    for (size_t f = 0; f < counts.size(); ++f)
        uvCounts[unsigned(f)] = g->hasUVs() ? counts[f] : 0;
    uvIds.setLength(unsigned(g->uvIds().size()));
    for (size_t i = 0; i < g->uvIds().size(); ++i)
        uvIds[unsigned(i)] = g->uvIds()[i];
    return MStatus::kSuccess;
}

MStatus MFnMesh::getUVAtPoint(MPoint& pt, float2& uvPoint, MSpace::Space space, const MString*,
                              int* closestPolygon)
{
    MStatus s;
    auto g = mesh(&s);
    if (!g)
        return s;
    // A query on a mesh with no UVs or no faces fails before the tree is searched.
    if (!g->hasUVs() || g->numPolygons() == 0)
        return MStatus::kFailure;
    MMatrix m;
    const Vec3 p = host::toVec3(toWorld(space, m) ? pt * m.inverse() : pt);
    host::ClosestPointTree::Hit hit;
    // The HUGE_VAL distance limit means the closest triangle is found however far away the point
    // is.
    if (!g->closestPointTree()->closest(p, HUGE_VAL, hit))
        return MStatus::kFailure;
    int slots[3];
    g->topology().triangleFaceVertices(hit.face, hit.triangle, slots);
    // The third barycentric weight is whatever remains after the first two, so the three weights
    // sum to 1.
    const double w[3] = {hit.closest.baryA, hit.closest.baryB,
                         1.0 - hit.closest.baryA - hit.closest.baryB};
    double u = 0.0, v = 0.0;
    for (int k = 0; k < 3; ++k) {
        // Each triangle corner is a face-vertex slot, and its UV id picks the u and v values that
        // are blended.
        const int id = g->uvId(slots[k]);
        u += w[k] * g->uArray()[size_t(id)];
        v += w[k] * g->vArray()[size_t(id)];
    }
    uvPoint[0] = float(u);
    uvPoint[1] = float(v);
    if (closestPolygon)
        *closestPolygon = hit.face;
    return MStatus::kSuccess;
}

MStatus MFnMesh::setVertexColors(MColorArray& colors, MIntArray& vertexList,
                                 MDGModifier*, MColorRepresentation)
{
    // Every index is checked before any colour is written, so a single bad index leaves all
    // colours unchanged.
    if (colors.length() != vertexList.length())
        return MStatus::kInvalidParameter;
    return editMesh(object_, [&](MeshGeometry& g) {
        for (unsigned i = 0; i < vertexList.length(); ++i)
            if (vertexList[i] < 0 || vertexList[i] >= g.numVertices())
                return false;
        for (unsigned i = 0; i < vertexList.length(); ++i)
            g.setColour(vertexList[i], {colors[i].r, colors[i].g, colors[i].b, colors[i].a});
        return true;
    });
}

MStatus MFnMesh::getVertexColors(MColorArray& colors, const MString*,
                                 const MColor* defaultUnsetColor) const
{
    MStatus s;
    auto g = mesh(&s);
    if (!g)
        return s;
    // Vertices with no colour get the caller's default, or (-1,-1,-1,-1) when none is given.
    const MColor unset = defaultUnsetColor ? *defaultUnsetColor : MColor(-1, -1, -1, -1);
    colors.setLength(unsigned(g->numVertices()));
    for (int v = 0; v < g->numVertices(); ++v) {
        if (!g->hasColours() || g->colours()[size_t(v)] == MeshGeometry::unsetColour()) {
            colors[unsigned(v)] = unset;
            continue;
        }
        const host::Colour& c = g->colours()[size_t(v)];
        colors[unsigned(v)] = MColor(c.r, c.g, c.b, c.a);
    }
    return MStatus::kSuccess;
}

// The acceleration parameters are default objects, and allIntersections ignores the pointer it
// receives.
MMeshIsectAccelParams MFnMesh::autoUniformGridParams() { return MMeshIsectAccelParams(); }

MMeshIsectAccelParams MFnMesh::uniformGridParams(int, int, int) { return MMeshIsectAccelParams(); }

bool MFnMesh::allIntersections(const MFloatPoint& raySource, const MFloatVector& rayDirection,
                               const MIntArray* faceIds, const MIntArray* triIds, bool,
                               MSpace::Space space, float maxParam, bool testBothDirections,
                               MMeshIsectAccelParams*, bool sortHits, MFloatPointArray& hitPoints,
                               MFloatArray* hitRayParams, MIntArray* hitFaces,
                               MIntArray* hitTriangles, MFloatArray* hitBary1s,
                               MFloatArray* hitBary2s, float tolerance, MStatus* status)
{
    // All outputs are cleared first, so they are empty when the call fails early.
    hitPoints.clear();
    for (MFloatArray* a : {hitRayParams, hitBary1s, hitBary2s})
        if (a)
            a->clear();
    for (MIntArray* a : {hitFaces, hitTriangles})
        if (a)
            a->clear();
    MStatus s;
    auto g = mesh(&s);
    if (!g)
        return report(status, s, false);
    // triIds pairs element by element with faceIds, so it needs faceIds of the same length.
    if (triIds && (!faceIds || triIds->length() != faceIds->length()))
        return report(status, MStatus::kInvalidParameter, false);

    // The ray in object space; t is the same in both spaces for an affine matrix.
    MMatrix m;
    const bool world = toWorld(space, m);
    const MMatrix toObject = m.inverse();
    MPoint origin(raySource.x, raySource.y, raySource.z);
    MVector direction(rayDirection.x, rayDirection.y, rayDirection.z);
    if (world) {
        // The direction is transformed through the tip point origin+direction, so the translation
        // cancels out, and t=1 still reaches the transformed tip.
        const MPoint tip = (origin + direction) * toObject;
        origin = origin * toObject;
        direction = tip - origin;
    }
    const Vec3 o = host::toVec3(origin), d{direction.x, direction.y, direction.z};
    // With testBothDirections, hits behind the origin down to -maxParam are kept as well.
    const double tMin = testBothDirections ? -double(maxParam) : 0.0, tMax = maxParam;

    std::vector<host::ClosestPointTree::RayHit> hits;
    if (faceIds) {
        // Only the listed faces (or face/triangle pairs).
        const auto& topo = g->topology();
        std::set<std::pair<int, int>> tested;
        for (unsigned i = 0; i < faceIds->length(); ++i) {
            const int f = (*faceIds)[i];
            if (f < 0 || f >= topo.numPolygons())
                continue;
            for (int t = 0; t < topo.faceTriangleCount(f); ++t) {
                if (triIds && (*triIds)[i] != t)
                    continue;
                // A face listed twice, or a repeated face/triangle pair, is tested only once.
                if (!tested.insert({f, t}).second)
                    continue;
                int slots[3];
                topo.triangleFaceVertices(f, t, slots);
                const Vec3& a = g->points()[size_t(topo.connects()[size_t(slots[0])])];
                const Vec3& b = g->points()[size_t(topo.connects()[size_t(slots[1])])];
                const Vec3& c = g->points()[size_t(topo.connects()[size_t(slots[2])])];
                double hitT, u, v;
                if (host::rayTriangle(o, d, a, b, c, tolerance, hitT, u, v) && hitT >= tMin &&
                    hitT <= tMax)
                    hits.push_back({hitT, 1.0 - u - v, u, f, t});
            }
        }
    } else if (g->numPolygons() > 0) {
        g->closestPointTree()->raycast(o, d, tMin, tMax, tolerance, hits);
    }
    if (sortHits)
        std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
            return std::fabs(a.t) < std::fabs(b.t) ||
                   (std::fabs(a.t) == std::fabs(b.t) &&
                    std::make_pair(a.face, a.triangle) < std::make_pair(b.face, b.triangle));
        });
    for (const auto& h : hits) {
        // Hit points are rebuilt from the caller's own ray and t, so they are in the space that
        // was asked for.
        MPoint p = MPoint(raySource.x, raySource.y, raySource.z) +
                   MVector(rayDirection.x, rayDirection.y, rayDirection.z) * h.t;
        hitPoints.append(MFloatPoint(float(p.x), float(p.y), float(p.z)));
        if (hitRayParams)
            hitRayParams->append(float(h.t));
        if (hitFaces)
            hitFaces->append(h.face);
        if (hitTriangles)
            hitTriangles->append(h.triangle);
        if (hitBary1s)
            hitBary1s->append(float(h.bary1));
        if (hitBary2s)
            hitBary2s->append(float(h.bary2));
    }
    // The return value is true when at least one hit was found.
    return report(status, MStatus::kSuccess, !hits.empty());
}
