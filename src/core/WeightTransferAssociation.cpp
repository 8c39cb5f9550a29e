#include "core/WeightTransferAssociation.h"

#include "core/ParallelVertexRange.h"
#include "core/StatusException.h"
#include "core/Tolerance.h"

#include <maya/MFnMesh.h>
#include <maya/MIntArray.h>
#include <maya/MFloatArray.h>
#include <maya/MMeshIntersector.h>
#include <maya/MPointArray.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <algorithm>
#include <cfloat>

namespace {

struct TaskData_UV {
    float u = 0.0f, v = 0.0f;
    bool found = false; // the destination mesh gave a UV at the vertex
};

// The source mesh's triangles as the polygon iterator gives them, taken once so that the tasks
// only read: face f's local triangle t has corners triangleVertices[3 * (firstTriangle[f] + t) + k],
// the fan (0, t + 1, t + 2) of the face's corners. With UVs, firstUV[f] indexes the face's first
// corner in uvIds (-1 for a face without UVs).
struct SourceTriangles {
    MPointArray points; // object space
    MIntArray triangleCounts, triangleVertices;
    std::vector<unsigned> firstTriangle;
    MFloatArray u, v;
    MIntArray uvIds;
    std::vector<int> firstUV;

    void read(const MFnMesh& mesh, bool withUVs)
    {
        MStatus status = mesh.getPoints(points, MSpace::kObject);
        CHECK_STATUS("could not read the source points of a vertex transfer table", status);
        status = mesh.getTriangles(triangleCounts, triangleVertices);
        CHECK_STATUS("could not read the source faces of a vertex transfer table", status);
        firstTriangle.resize(triangleCounts.length());
        unsigned triangles = 0;
        for (unsigned f = 0; f < triangleCounts.length(); ++f) {
            firstTriangle[f] = triangles;
            triangles += static_cast<unsigned>(std::max(triangleCounts[f], 0));
        }
        if (!withUVs)
            return;
        firstUV.assign(triangleCounts.length(), -1);
        MIntArray uvCounts;
        if (!mesh.getUVs(u, v) || !mesh.getAssignedUVs(uvCounts, uvIds))
            return;
        int corner = 0;
        for (unsigned f = 0; f < uvCounts.length() && f < firstUV.size(); ++f) {
            if (uvCounts[f] > 0 && uvCounts[f] == triangleCounts[f] + 2)
                firstUV[f] = corner;
            corner += uvCounts[f];
        }
    }

    unsigned faceCount() const { return static_cast<unsigned>(firstTriangle.size()); }

    // The corners of face f's local triangle t; false for a face or triangle that does not exist.
    bool triangle(int f, int t, unsigned ids[3]) const
    {
        if (f < 0 || static_cast<unsigned>(f) >= faceCount() || t < 0 || t >= triangleCounts[f])
            return false;
        const unsigned first = 3 * (firstTriangle[f] + static_cast<unsigned>(t));
        for (unsigned k = 0; k < 3; ++k)
            ids[k] = static_cast<unsigned>(triangleVertices[first + k]);
        return true;
    }

    // The point of face f at the UV, interpolated in the first of its triangles whose UV corners
    // hold it (within 1e-6 of each edge); false when none does or the face has no UVs.
    bool pointAtUV(unsigned f, const float2& uv, MPoint& point) const
    {
        const int corner = firstUV[f];
        if (corner < 0)
            return false;
        const double slack = 1e-6;
        for (int t = 0; t < triangleCounts[f]; ++t) {
            const int slots[3] = {corner, corner + t + 1, corner + t + 2};
            double us[3], vs[3];
            for (int k = 0; k < 3; ++k) {
                const int id = uvIds[static_cast<unsigned>(slots[k])];
                us[k] = u[static_cast<unsigned>(id)];
                vs[k] = v[static_cast<unsigned>(id)];
            }
            const double det = (us[1] - us[0]) * (vs[2] - vs[0]) - (us[2] - us[0]) * (vs[1] - vs[0]);
            if (det == 0.0)
                continue;
            const double du = uv[0] - us[0], dv = uv[1] - vs[0];
            const double b1 = (du * (vs[2] - vs[0]) - (us[2] - us[0]) * dv) / det;
            const double b2 = ((us[1] - us[0]) * dv - du * (vs[1] - vs[0])) / det;
            const double b0 = 1.0 - b1 - b2;
            if (b0 < -slack || b1 < -slack || b2 < -slack)
                continue;
            unsigned ids[3];
            triangle(static_cast<int>(f), t, ids);
            const MPoint& c0 = points[ids[0]];
            const MPoint& c1 = points[ids[1]];
            const MPoint& c2 = points[ids[2]];
            point = MPoint(b0 * c0.x + b1 * c1.x + b2 * c2.x, b0 * c0.y + b1 * c1.y + b2 * c2.y,
                           b0 * c0.z + b1 * c1.z + b2 * c2.z);
            return true;
        }
        return false;
    }
};

// Shared by the tasks that fill one table; during the tasks everything but the table is only read,
// and each task writes only its own vertices' records.
struct TaskData {
    MPointArray points; // destination vertices, object space
    MFnMesh destinationMesh;
    SourceTriangles source;
    std::vector<VertexTransferInfo>* associations = nullptr;
    MMatrix destinationMatrix;
    MMatrix sourceInverse; // from the destination points' space into the source mesh's object space
    bool mirror = false;
    VarnwickGlobal::Axis mirrorAxis = VarnwickGlobal::NONE;
    VertexTransferAssociationType associationType = VERTEX_TRANSFER_CLOSEST_POINT;
    unsigned sourceVertexCount = 0;
    MMeshIntersector intersector;
    std::vector<TaskData_UV> uvs;
};

double triangleArea(const MPoint& x, const MPoint& y, const MPoint& z)
{
    return ((y - x) ^ (z - x)).length();
}

void setTriangleSources(const unsigned ids[3], const double weights[3], std::vector<VertexWeight>& sources)
{
    sources.resize(3);
    for (unsigned k = 0; k < 3; ++k) {
        sources[k].vertexId = ids[k];
        sources[k].weight = weights[k];
    }
}

// The first face containing the UV, then the first of its triangles whose barycentric weights of
// the UV's point sum to 1.
bool findSourcesAtUV(const SourceTriangles& source, const float2& uv, std::vector<VertexWeight>& sources)
{
    MPoint found;
    unsigned f = 0;
    while (f < source.faceCount() && !source.pointAtUV(f, uv, found))
        ++f;
    if (f == source.faceCount())
        return false;
    unsigned ids[3];
    for (int t = 0; source.triangle(static_cast<int>(f), t, ids); ++t) {
        double weights[3];
        calcBaryCoords_area(source.points[ids[0]], source.points[ids[1]], source.points[ids[2]], found, weights);
        if (isCloseTo(weights[0] + weights[1] + weights[2], 1.0)) {
            setTriangleSources(ids, weights, sources);
            return true;
        }
    }
    return false;
}

// The closest point's triangle; no sources when the query fails or names no triangle. The
// intersector works in the source's object space, so the point is moved there first.
void findClosestPointSources(const TaskData& data, const MPoint& point, std::vector<VertexWeight>& sources)
{
    MPointOnMesh onMesh;
    if (!data.intersector.getClosestPoint(point * data.sourceInverse, onMesh, DBL_MAX))
        return;
    unsigned ids[3];
    if (!data.source.triangle(onMesh.faceIndex(), onMesh.triangleIndex(), ids))
        return;
    const MPointArray& points = data.source.points;
    double weights[3];
    calcBaryCoords_area(points[ids[0]], points[ids[1]], points[ids[2]], MPoint(onMesh.getPoint()), weights);
    setTriangleSources(ids, weights, sources);
}

void findSourcesInRange(const VertexRange& range, TaskData& data)
{
    std::vector<VertexTransferInfo>& infos = *data.associations;
    for (unsigned v = range.first; v <= range.last; ++v) {
        VertexTransferInfo& info = infos[v];
        MPoint p = data.points[v] * data.destinationMatrix;
        if (data.mirror) {
            info.side = p[data.mirrorAxis];
            p[data.mirrorAxis] = -p[data.mirrorAxis];
        }
        info.sources.clear();
        bool found = false;

        if (data.associationType == VERTEX_TRANSFER_VERTEX_ID && v < data.sourceVertexCount) {
            info.sources.push_back(VertexWeight{v, 1.0});
            found = true;
        } else if (data.associationType == VERTEX_TRANSFER_UV_SPACE && data.uvs[v].found) {
            float2 uv = {data.uvs[v].u, data.uvs[v].v};
            if (data.mirror)
                uv[0] = 0.5f + (0.5f - uv[0]);
            found = findSourcesAtUV(data.source, uv, info.sources);
        }

        if (!found)
            findClosestPointSources(data, p, info.sources);
    }
}

// A source that counts for its destination's value: a corner of the source triangle whose share is
// within the tolerance of zero adds nothing, so its vertex does not feed that destination.
bool takesAShare(const VertexWeight& source, std::size_t vertexCount)
{
    return source.vertexId < vertexCount && !isCloseToZero(source.weight);
}

// Ascending destination vertices per source vertex, listing only the destinations that take a
// share of it: each is listed once per time it occurs among another's sources, so a vertex on the
// mirror plane lists itself, and a vertex that is only a zero-share corner of its own reflection's
// triangle does not.
void rebuildDependents(std::vector<VertexTransferInfo>& infos)
{
    std::vector<unsigned> counts(infos.size(), 0);
    for (const VertexTransferInfo& info : infos)
        for (const VertexWeight& source : info.sources)
            if (takesAShare(source, infos.size()))
                ++counts[source.vertexId];
    for (std::size_t i = 0; i < infos.size(); ++i) {
        infos[i].dependents.clear();
        infos[i].dependents.reserve(counts[i]);
    }
    for (std::size_t i = 0; i < infos.size(); ++i)
        for (const VertexWeight& source : infos[i].sources)
            if (takesAShare(source, infos.size()))
                infos[source.vertexId].dependents.push_back(static_cast<unsigned>(i));
}

} // namespace

void calcBaryCoords_area(MPoint a, MPoint b, MPoint c, const MPoint& p, double weights[3])
{
    const double total = triangleArea(a, b, c);
    if (isCloseToZero(total)) {
        weights[0] = weights[1] = weights[2] = 0.3333;
        return;
    }
    weights[0] = triangleArea(p, b, c) / total;
    weights[1] = triangleArea(p, c, a) / total;
    weights[2] = triangleArea(p, a, b) / total;
}

void VertexTransferAssociations::initVertexTransferFrom(MObject& sourceMesh, MObject& destinationMesh, bool mirror,
                                                        const MMatrix& sourceMatrix,
                                                        const MMatrix& destinationMatrix, VarnwickGlobal::Axis axis,
                                                        VertexTransferAssociationType mode)
{
    if (mirror && (axis < VarnwickGlobal::X || axis > VarnwickGlobal::Z)) {
        MString message = "cannot mirror across axis ";
        message += static_cast<int>(axis);
        message += " (0 X, 1 Y, 2 Z)";
        throwStatusException(message.asChar(), MStatus::kInvalidParameter);
    }
    if (mode < VERTEX_TRANSFER_CLOSEST_POINT || mode > VERTEX_TRANSFER_VERTEX_ID) {
        MString message = "unrecognised vertex transfer mode ";
        message += static_cast<int>(mode);
        throwStatusException(message.asChar(), MStatus::kFailure);
    }

    MStatus status;
    TaskData data;
    status = data.destinationMesh.setObject(destinationMesh);
    CHECK_STATUS("could not read the destination mesh of a vertex transfer table", status);
    status = data.destinationMesh.getPoints(data.points, MSpace::kObject);
    CHECK_STATUS("could not read the destination points of a vertex transfer table", status);
    MFnMesh sourceFn(sourceMesh, &status);
    CHECK_STATUS("could not read the source mesh of a vertex transfer table", status);
    const int sourceCount = sourceFn.numVertices(&status);
    CHECK_STATUS("could not read the source mesh of a vertex transfer table", status);
    data.source.read(sourceFn, mode == VERTEX_TRANSFER_UV_SPACE);

    const unsigned vertexCount = data.points.length();
    data.sourceVertexCount = static_cast<unsigned>(sourceCount);
    data.destinationMatrix = destinationMatrix;
    data.sourceInverse = sourceMatrix.inverse();
    data.mirror = mirror;
    data.mirrorAxis = mirror ? axis : VarnwickGlobal::NONE;
    data.associationType = mode;

    // Vertex id lookups need no closest point unless the destination has more vertices.
    const bool needsClosestPoint = mode != VERTEX_TRANSFER_VERTEX_ID || vertexCount > data.sourceVertexCount;
    status = data.intersector.create(sourceMesh, MMatrix::identity);
    if (!status && needsClosestPoint && vertexCount > 0) {
        MString message = "cannot find closest points on a source mesh without faces (";
        message += sourceCount;
        message += " vertices, ";
        message += sourceFn.numPolygons();
        message += " faces)";
        throwStatusException(message.asChar(), MStatus::kFailure);
    }

    std::vector<VertexTransferInfo> infos(vertexCount);
    data.associations = &infos;

    if (mode == VERTEX_TRANSFER_UV_SPACE) {
        data.uvs.resize(vertexCount);
        for (unsigned v = 0; v < vertexCount; ++v) {
            MPoint point = data.points[v];
            float2 uv;
            if (data.destinationMesh.getUVAtPoint(point, uv, MSpace::kObject, nullptr)) {
                data.uvs[v].u = uv[0];
                data.uvs[v].v = uv[1];
                data.uvs[v].found = true;
            }
        }
    }

    VertexRange all;
    all.setToAllVerts(vertexCount);
    if (!all.empty())
        ParallelVertexRange::run(findSourcesInRange, all, data);

    if (mirror)
        rebuildDependents(infos);

    vertexInfos.swap(infos);
    mirrorAxis = data.mirrorAxis;
}

InfluenceTransferInfo* InfluenceTransferInfoVec::findByLogicalIndex(unsigned logicalIndex) const
{
    for (const auto& record : *this)
        if (record->logicalIndex == logicalIndex)
            return record.get();
    return nullptr;
}

InfluenceTransferInfo* WeightTransferAssociation::addInfluence(unsigned logicalIndex, const MVector& pivot,
                                                               const MString& path)
{
    auto record = std::make_unique<InfluenceTransferInfo>();
    record->pivot = pivot;
    record->logicalIndex = logicalIndex;
    record->path = path;
    influences.push_back(std::move(record));
    return influences.back().get();
}

void WeightTransferAssociation::setInfluencesMap(const std::map<unsigned, unsigned>& pairs)
{
    for (const auto& record : influences)
        record->sourceInfluences.clear();
    for (const auto& pair : pairs)
        if (InfluenceTransferInfo* destination = influences.findByLogicalIndex(pair.second))
            destination->sourceInfluences.push_back(pair.first);
}
