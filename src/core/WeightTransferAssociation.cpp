#include "core/WeightTransferAssociation.h"

#include "core/ParallelVertexRange.h"
#include "core/StatusException.h"
#include "core/Tolerance.h"

#include <maya/MFnMesh.h>
#include <maya/MIntArray.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MMeshIntersector.h>
#include <maya/MPointArray.h>
#include <maya/MSpinLock.h>

#include <algorithm>
#include <cfloat>

namespace {

struct TaskData_UV {
    float u = 0.0f, v = 0.0f;
    bool found = false; // the destination mesh gave a UV at the vertex
};

// Shared by the tasks that fill one table. The polygon iterator is the only shared object that
// changes; every use of it happens under the lock.
struct TaskData {
    MPointArray points; // destination vertices, object space
    MFnMesh destinationMesh;
    MItMeshPolygon* sourcePolygons = nullptr;
    std::vector<VertexTransferInfo>* associations = nullptr;
    MMatrix destinationMatrix;
    MMatrix sourceInverse; // from the destination points' space into the source mesh's object space
    bool mirror = false;
    VarnwickGlobal::Axis mirrorAxis = VarnwickGlobal::NONE;
    VertexTransferAssociationType associationType = VERTEX_TRANSFER_CLOSEST_POINT;
    unsigned sourceVertexCount = 0;
    MMeshIntersector intersector;
    MSpinLock lock;
    std::vector<TaskData_UV> uvs;
};

double triangleArea(const MPoint& x, const MPoint& y, const MPoint& z)
{
    return ((y - x) ^ (z - x)).length();
}

// The corners first..first + 2 of ids with their weights.
void setTriangleSources(const MIntArray& ids, unsigned first, const double weights[3], std::vector<VertexWeight>& sources)
{
    sources.resize(3);
    for (unsigned k = 0; k < 3; ++k) {
        sources[k].vertexId = static_cast<unsigned>(ids[first + k]);
        sources[k].weight = weights[k];
    }
}

// Under the lock: the first face containing the UV, then the first of its triangles whose
// barycentric weights of the UV's point sum to 1.
bool findSourcesAtUV(TaskData& data, float2& uv, MPointArray& corners, MIntArray& ids,
                     std::vector<VertexWeight>& sources)
{
    MItMeshPolygon& polygons = *data.sourcePolygons;
    MPoint found;
    bool inFace = false;
    for (polygons.reset(); !polygons.isDone(); polygons.next()) {
        if (polygons.getPointAtUV(found, uv, MSpace::kObject, nullptr, 0.0f)) {
            inFace = true;
            break;
        }
    }
    if (!inFace || !polygons.getTriangles(corners, ids, MSpace::kObject))
        return false;
    for (unsigned t = 0; t + 2 < corners.length() && t + 2 < ids.length(); t += 3) {
        double weights[3];
        calcBaryCoords_area(corners[t], corners[t + 1], corners[t + 2], found, weights);
        if (isCloseTo(weights[0] + weights[1] + weights[2], 1.0)) {
            setTriangleSources(ids, t, weights, sources);
            return true;
        }
    }
    return false;
}

// The closest point's triangle; no sources when the query or the triangle read fails. The
// intersector works in the source's object space, so the point is moved there first.
void findClosestPointSources(TaskData& data, const MPoint& point, MPointArray& corners, MIntArray& ids,
                             std::vector<VertexWeight>& sources)
{
    MPointOnMesh onMesh;
    if (!data.intersector.getClosestPoint(point * data.sourceInverse, onMesh, DBL_MAX))
        return;
    bool read;
    {
        data.lock.lock();
        int previous;
        read = data.sourcePolygons->setIndex(onMesh.faceIndex(), previous) &&
               data.sourcePolygons->getTriangle(onMesh.triangleIndex(), corners, ids, MSpace::kObject);
        data.lock.unlock();
    }
    if (!read || corners.length() < 3 || ids.length() < 3)
        return;
    double weights[3];
    calcBaryCoords_area(corners[0], corners[1], corners[2], MPoint(onMesh.getPoint()), weights);
    setTriangleSources(ids, 0, weights, sources);
}

void findSourcesInRange(const VertexRange& range, TaskData& data)
{
    std::vector<VertexTransferInfo>& infos = *data.associations;
    MPointArray corners;
    MIntArray ids;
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
            data.lock.lock();
            found = findSourcesAtUV(data, uv, corners, ids, info.sources);
            data.lock.unlock();
        }

        if (!found)
            findClosestPointSources(data, p, corners, ids, info.sources);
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
    MItMeshPolygon sourcePolygons(sourceMesh, &status);
    CHECK_STATUS("could not read the source faces of a vertex transfer table", status);

    const unsigned vertexCount = data.points.length();
    data.sourceVertexCount = static_cast<unsigned>(sourceCount);
    data.sourcePolygons = &sourcePolygons;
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
