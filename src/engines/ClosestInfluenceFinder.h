#pragma once
// The bind-pose bone segments of one mesh's candidate influences, and the choice of the influence
// closest to a point: fewest mesh surfaces between the point and the segment first (when asked),
// then the smallest distance; ties go to the earlier segment (skin cluster order).

#include <maya/MDagPath.h>
#include <maya/MFnMesh.h>
#include <maya/MMatrix.h>
#include <maya/MMeshIntersector.h>
#include <maya/MObject.h>
#include <maya/MVector.h>

#include <vector>

class MFnSkinCluster;

// One influence: from its pre-bind pivot to that of its first transform child that is an
// influence of the same skin cluster, or a point segment at its pivot.
struct InfluenceSegment {
    MDagPath path;
    MVector start;
    MVector end;
};

class ClosestInfluenceFinder {
public:
    void setMeshInfo(MObject* skinClusterObject, MFnMesh* mesh, MFnSkinCluster* skinCluster);
    // Builds and appends the influence's segment.
    bool precalcInfluenceShape(const MDagPath& path);
    // point in bind-time world space; result is left unchanged when there is no segment.
    bool findClosestInfluence(MVector& point, MDagPath& result, bool useIntersections);
    // Computed on the first ray and kept.
    MMeshIsectAccelParams& getAccelParams();

    MFnMesh* mesh = nullptr;
    MFnSkinCluster* skinCluster = nullptr;
    MObject* skinClusterObject = nullptr;
    MMeshIsectAccelParams accelParams;
    bool accelParamsReady = false;
    std::vector<InfluenceSegment> segments;
    // Bind-time world space to the object space of mesh, in which the host answers ray tests on
    // a mesh function set bound to geometry data: rays are cast there.
    MMatrix worldToMesh;

private:
    // Mesh surfaces crossed between point and target, leaving out the point's own surface and
    // grazing hits.
    unsigned countHits(const MVector& point, const MVector& target);
};
