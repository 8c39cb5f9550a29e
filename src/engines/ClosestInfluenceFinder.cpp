/*
 * Finds the skin-cluster influence nearest to a world point. setMeshInfo stores raw pointers to
 * the cluster object, mesh and cluster that later calls dereference; precalcInfluenceShape then
 * adds one segment per influence, from its pre-bind pivot to the pivot of its first transform
 * child that has one. findClosestInfluence measures the point's distance to every segment and can
 * also count, through countHits, the mesh surfaces crossed on the way to the nearest point of each
 * segment, preferring fewer crossings before a shorter distance.
 */
#include "engines/ClosestInfluenceFinder.h"

#include "core/GeometryMath.h"
#include "core/SkinClusterInfo.h"
#include "core/Tolerance.h"

#include <maya/MFloatArray.h>
#include <maya/MFloatPoint.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFloatVector.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MPoint.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <cstdint>
#include <limits>

void ClosestInfluenceFinder::setMeshInfo(MObject* skinClusterObject, MFnMesh* mesh, MFnSkinCluster* skinCluster)
{
    this->skinClusterObject = skinClusterObject;
    this->mesh = mesh;
    this->skinCluster = skinCluster;
}

bool ClosestInfluenceFinder::precalcInfluenceShape(const MDagPath& path)
{
    const SkinClusterInfo info(*skinClusterObject);
    InfluenceSegment segment;
    segment.path = path;
    MStatus status;
    segment.start = info.getInfluencePreBindPivot(path, status);
    // An influence without a child pivot stays a zero-length segment, so its distance is to the
    // pivot point alone.
    segment.end = segment.start;
    const unsigned childCount = path.childCount();
    for (unsigned i = 0; i < childCount; ++i) {
        const MObject child = path.child(i);
        if (!child.hasFn(MFn::kTransform))
            continue;
        MDagPath childPath = path;
        if (!childPath.push(child))
            continue;
        // Only a child pivot that was found replaces end, and the first such child wins.
        const MVector pivot = info.getInfluencePreBindPivot(childPath, status);
        if (status) {
            segment.end = pivot;
            break;
        }
    }
    segments.push_back(segment);
    return true;
}

MMeshIsectAccelParams& ClosestInfluenceFinder::getAccelParams()
{
    // The grid parameters are built once and reused by every later ray cast.
    if (!accelParamsReady) {
        accelParams = MFnMesh::autoUniformGridParams();
        accelParamsReady = true;
    }
    return accelParams;
}

unsigned ClosestInfluenceFinder::countHits(const MVector& point, const MVector& target)
{
    if (!mesh)
        return 0;
    // The ray is built after multiplying both ends by worldToMesh.
    const MPoint source = MPoint(point) * worldToMesh;
    const MPoint end = MPoint(target) * worldToMesh;
    const MFloatPoint raySource(static_cast<float>(source.x), static_cast<float>(source.y),
                                static_cast<float>(source.z));
    const MFloatVector rayDirection(static_cast<float>(end.x - source.x), static_cast<float>(end.y - source.y),
                                    static_cast<float>(end.z - source.z));
    MFloatPointArray hitPoints;
    MIntArray hitFaces;
    mesh->allIntersections(raySource, rayDirection, nullptr, nullptr, false, MSpace::kWorld, 1.0f, false,
                           &getAccelParams(), false, hitPoints, nullptr, &hitFaces, nullptr, nullptr, nullptr,
                           1e-6f);
    unsigned count = hitPoints.length();
    const MFloatVector direction = rayDirection.normal();
    for (unsigned h = 0; h < hitPoints.length(); ++h) {
        // A hit at the ray's start, where the point lies on the surface, is not counted.
        if (isCloseToZero(hitPoints[h].distanceTo(raySource))) {
            --count;
            continue;
        }
        MVector normal;
        if (h < hitFaces.length() && mesh->getPolygonNormal(hitFaces[h], normal, MSpace::kWorld)) {
            normal.normalize();
            const float dot = static_cast<float>(normal.x) * direction.x + static_cast<float>(normal.y) * direction.y
                              + static_cast<float>(normal.z) * direction.z;
            // A face nearly parallel to the ray is a grazing hit and is not counted.
            if (isCloseToZero(dot))
                --count;
        }
    }
    return count;
}

bool ClosestInfluenceFinder::findClosestInfluence(MVector& point, MDagPath& result, bool useIntersections)
{
    // Both start at their maximum so the first segment always wins; hit count decides first and
    // distance only breaks ties.
    unsigned bestCount = std::numeric_limits<std::uint32_t>::max();
    double bestDistance = std::numeric_limits<double>::max();
    for (const InfluenceSegment& segment : segments) {
        MVector closest;
        const double distance = GeometryMath::distanceToSegment(segment.start, segment.end, point, &closest);
        // Without intersections every count is 0, so distance alone decides.
        const unsigned count = useIntersections ? countHits(point, closest) : 0;
        if (count < bestCount || (count == bestCount && distance < bestDistance)) {
            bestCount = count;
            bestDistance = distance;
            result = segment.path;
        }
    }
    // Always true; with no segments, result is left as it was.
    return true;
}
