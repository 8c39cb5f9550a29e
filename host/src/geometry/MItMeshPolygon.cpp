/*
 * Iterates over a mesh's polygons, either all of them or those of a component, by handing position
 * and counting to a host::MeshWalk built in the constructor. Per-face queries are answered from
 * the walked mesh's topology. Each query first reads the walk's current face; a missing walk or a
 * finished walk gives -1, and the query then fails without touching its outputs. Vertex ids come
 * from the topology's face-vertex table and positions come from the walk in the requested space,
 * so the same face reads differently in object and world space.
 */
#include <maya/MItMeshPolygon.h>

#include "geometry/MeshWalk.h"
#include "graph/Records.h"

#include <maya/MIntArray.h>
#include <maya/MPointArray.h>

#include <algorithm>

using host::report;

MItMeshPolygon::MItMeshPolygon(const MObject& polyObject, MStatus* status)
{
    MStatus s;
    // A null walk from a bad object is kept as it is; each method below checks for it, directly or
    // through current(), and reports failure instead.
    walk_ = host::MeshWalk::over(polyObject, MFn::kMeshPolygonComponent, s);
    report(status, s);
}

MItMeshPolygon::MItMeshPolygon(const MDagPath& polyObject, MObject component, MStatus* status)
{
    MStatus s;
    walk_ = host::MeshWalk::over(polyObject, component, MFn::kMeshPolygonComponent, s);
    report(status, s);
}

MItMeshPolygon::~MItMeshPolygon() = default;

int MItMeshPolygon::current() const
{
    // Gives -1 both when there is no walk and when the walk has run past its last face.
    return walk_ ? walk_->current() : -1;
}

MStatus MItMeshPolygon::reset()
{
    return walk_ ? walk_->reset() : MStatus(MStatus::kFailure);
}

bool MItMeshPolygon::isDone(MStatus* status)
{
    // The status says only whether a walk exists. Iteration is done when no current face remains,
    // so a missing walk counts as done.
    report(status, walk_ ? MStatus::kSuccess : MStatus::kFailure);
    return current() < 0;
}

MStatus MItMeshPolygon::next()
{
    return walk_ ? walk_->next() : MStatus(MStatus::kFailure);
}

int MItMeshPolygon::index(MStatus* status)
{
    const int f = current();
    report(status, f >= 0 ? MStatus::kSuccess : MStatus::kFailure);
    return f;
}

MStatus MItMeshPolygon::setIndex(int index, int& prevIndex)
{
    return walk_ ? walk_->setIndex(index, prevIndex) : MStatus(MStatus::kInvalidParameter);
}

int MItMeshPolygon::count(MStatus* status)
{
    report(status, walk_ ? MStatus::kSuccess : MStatus::kFailure);
    return walk_ ? walk_->count() : 0;
}

MStatus MItMeshPolygon::numTriangles(int& triangles) const
{
    const int f = current();
    if (f < 0)
        return MStatus::kFailure;
    // Going through current() first means a missing walk is never dereferenced here.
    triangles = walk_->mesh().topology().faceTriangleCount(f);
    return MStatus::kSuccess;
}

unsigned int MItMeshPolygon::polygonVertexCount(MStatus* status) const
{
    const int f = current();
    report(status, f >= 0 ? MStatus::kSuccess : MStatus::kFailure);
    return f >= 0 ? unsigned(walk_->mesh().topology().faceVertices(f).size()) : 0u;
}

MStatus MItMeshPolygon::getVertices(MIntArray& vertices)
{
    const int f = current();
    if (f < 0)
        return MStatus::kFailure;
    const host::IndexSpan corners = walk_->mesh().topology().faceVertices(f);
    vertices.setLength(unsigned(corners.size()));
    for (int k = 0; k < corners.size(); ++k)
        vertices[unsigned(k)] = corners[k];
    return MStatus::kSuccess;
}

MStatus MItMeshPolygon::getTriangle(int localTriIndex, MPointArray& points, MIntArray& vertexList,
                                    MSpace::Space space) const
{
    const int f = current();
    if (f < 0)
        return MStatus::kFailure;
    const host::MeshTopology& topo = walk_->mesh().topology();
    if (localTriIndex < 0 || localTriIndex >= topo.faceTriangleCount(f))
        return MStatus::kInvalidParameter;
    // Filled with face-vertex positions in connects(), not vertex ids; the loop below maps each
    // one to its vertex.
    int slots[3];
    topo.triangleFaceVertices(f, localTriIndex, slots);
    points.setLength(3);
    vertexList.setLength(3);
    for (int k = 0; k < 3; ++k) {
        const int v = topo.connects()[size_t(slots[k])];
        vertexList[unsigned(k)] = v;
        points[unsigned(k)] = walk_->place(v, space);
    }
    return MStatus::kSuccess;
}

MStatus MItMeshPolygon::getTriangles(MPointArray& points, MIntArray& vertexList,
                                     MSpace::Space space) const
{
    const int f = current();
    if (f < 0)
        return MStatus::kFailure;
    const host::IndexSpan corners = walk_->mesh().topology().faceVertices(f);
    // Fan triangulation from corner 0: a pentagon a,b,c,d,e gives (a,b,c), (a,c,d), (a,d,e), so n
    // = 3*(5-2) = 9 entries. Topology creation rejects faces with fewer than three corners, so n
    // is never negative.
    const unsigned n = unsigned(3 * (corners.size() - 2));
    points.setLength(n);
    vertexList.setLength(n);
    unsigned out = 0;
    for (int t = 0; t + 2 < corners.size(); ++t)
        for (int v : {corners[0], corners[t + 1], corners[t + 2]}) {
            vertexList[out] = v;
            points[out++] = walk_->place(v, space);
        }
    return MStatus::kSuccess;
}

MStatus MItMeshPolygon::getPointAtUV(MPoint& point, float2& uvPoint, MSpace::Space space,
                                     const MString*, float tolerance)
{
    const int f = current();
    if (f < 0)
        return MStatus::kFailure;
    if (!walk_->mesh().hasUVs())
        return MStatus::kFailure;
    const host::MeshTopology& topo = walk_->mesh().topology();
    // Weights down to -slack still count as inside, so a UV lying on an edge shared by two
    // triangles is not lost to rounding. Slack never drops below 1e-6, even with a zero tolerance.
    const double slack = std::max(1e-6, double(tolerance));
    // The first triangle of the face whose UV corners enclose the UV wins. Its three corner
    // positions are blended with the same weights.
    for (int t = 0; t < topo.faceTriangleCount(f); ++t) {
        int slots[3];
        topo.triangleFaceVertices(f, t, slots);
        double u[3], v[3];
        for (int k = 0; k < 3; ++k) {
            const int id = walk_->mesh().uvId(slots[k]);
            u[k] = walk_->mesh().uArray()[size_t(id)];
            v[k] = walk_->mesh().vArray()[size_t(id)];
        }
        // Barycentric weights of the UV in the triangle's UV corners.
        const double det = (u[1] - u[0]) * (v[2] - v[0]) - (u[2] - u[0]) * (v[1] - v[0]);
        // When the UV corners are collinear there is no barycentric solution, so the triangle is
        // skipped.
        if (det == 0.0)
            continue;
        const double du = uvPoint[0] - u[0], dv = uvPoint[1] - v[0];
        // With UV corners (0,0), (1,0), (0,1) and uvPoint (0.25, 0.25): det = 1, b1 = 0.25, b2 =
        // 0.25, b0 = 0.5. The point is therefore half of c0 plus a quarter each of c1 and c2.
        const double b1 = (du * (v[2] - v[0]) - (u[2] - u[0]) * dv) / det;
        const double b2 = ((u[1] - u[0]) * dv - du * (v[1] - v[0])) / det;
        const double b0 = 1.0 - b1 - b2;
        if (b0 < -slack || b1 < -slack || b2 < -slack)
            continue;
        const MPoint c0 = walk_->place(topo.connects()[size_t(slots[0])], space);
        const MPoint c1 = walk_->place(topo.connects()[size_t(slots[1])], space);
        const MPoint c2 = walk_->place(topo.connects()[size_t(slots[2])], space);
        point = MPoint(b0 * c0.x + b1 * c1.x + b2 * c2.x, b0 * c0.y + b1 * c1.y + b2 * c2.y,
                       b0 * c0.z + b1 * c1.z + b2 * c2.z);
        return MStatus::kSuccess;
    }
    // Reached when no triangle of the face covers the UV, or when every triangle was degenerate in
    // UV.
    return MStatus::kFailure;
}
