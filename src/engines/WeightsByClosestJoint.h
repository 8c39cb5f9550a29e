#pragma once
// Engine that gives each editable vertex rigidly to one influence: the one whose bind-pose bone
// segment lies closest to the vertex's bind-pose position, optionally ranked first by how many mesh
// surfaces lie between them. The vertex's free weight goes to that influence, every other
// unlocked influence gets 0; locked influences keep their weights. Then mixes by intensity and
// selection weight.

#include "engines/AssignWeightsEngineBase.h"
#include "engines/ClosestInfluenceFinder.h"
#include "engines/GeometryInfo.h"
#include "engines/WeightedVertex.h"

#include <maya/MDagPath.h>
#include <maya/MMatrix.h>
#include <maya/MSelectionList.h>

// A mesh of the run with its bind-time world matrix and the segments of its candidate influences.
class ClosestJointGeometryInfo : public GeometryInfo {
public:
    using GeometryInfo::GeometryInfo;
    // Binds the mesh, reads "geomMatrix" and builds the segments (StatusException on a failure).
    void init() override;

    MMatrix geomMatrix;
    ClosestInfluenceFinder finder;
};

class VertexClosestJointInfo : public WeightedVertex {
public:
    using WeightedVertex::WeightedVertex;
    // New weights: the free weight onto the closest influence. A mesh without any candidate
    // influence leaves the vertex's weights as they are.
    void calcShortestDistance();
};

class WeightsByClosestJoint : public AssignWeightsEngineBase {
public:
    WeightsByClosestJoint();
    WeightedVertex* createVertexInfoInstance(GeometryInfo& geometry) override;
    std::unique_ptr<GeometryInfo> createGeometryInfoInstance() override;
    void execute() override;
    // True when includeJoints is empty or holds path.
    bool useInfluence(MDagPath& path);

    MSelectionList includeJoints;
    bool useIntersections = true;

protected:
    void beforeSolve() override;
};
