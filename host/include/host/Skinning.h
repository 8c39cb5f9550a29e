#pragma once
// Binding meshes to joints for tests and hostsh, the way Maya's skinCluster command does.
// Everything takes effect at once and is not undoable. On a failure nothing changes, the status
// is kInvalidParameter and `error` (when given) says what was wrong.

#include <maya/MObject.h>
#include <maya/MPoint.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <string>
#include <vector>

namespace host {

// A joint whose world position is `position` (its local translation is made relative to the
// parent's world matrix); like `joint -p X Y Z`.
MObject createJointAt(const MString& name, const MObject& parent, const MPoint& position,
                      MStatus* status = nullptr);

struct BindOptions {
    MString name;            // the skin cluster's; empty = "skinCluster1" (made unique)
    int maxInfluences = 5;   // -mi
    double dropoffRate = 4.0; // -dr
    int skinningMethod = 0;  // 0 linear, 1 dual quaternion, 2 weight-blended
};

// Binds a mesh (its shape or its transform) to joints: makes the intermediate orig shape
// "<shape>Orig" under the same transform, the skin cluster, and the connections
// orig.worldMesh[0] → input[0].inputGeometry, outputGeometry[0] → shape.inMesh and
// joint.worldMatrix[0] → matrix[l] (l = the joint's position in `joints`); sets
// bindPreMatrix[l] (the inverse of the joint's world matrix), geomMatrix (the mesh's world
// matrix), skinningMethod and weightList (one element per vertex). The default weights are the
// default bind's: each vertex's maxInfluences nearest joints by world distance, weighted by
// (1/d)^dropoffRate and normalised. Returns the skin cluster. Fails for a mesh that already has
// an input, no joints, a repeated joint or bad options.
MObject bindSkin(const MObject& mesh, const std::vector<MObject>& joints,
                 const BindOptions& options = {}, MStatus* status = nullptr,
                 std::string* error = nullptr);
// The same with given weights: vertex-major, joints.size() per vertex; zeros are not stored.
MObject bindSkin(const MObject& mesh, const std::vector<MObject>& joints,
                 const std::vector<double>& weights, const BindOptions& options = {},
                 MStatus* status = nullptr, std::string* error = nullptr);

// A new influence at the next free "matrix" index (one above the highest), with weight 0
// everywhere; returns that logical index. Fails for a joint that is already an influence.
unsigned int addInfluence(const MObject& skinCluster, const MObject& joint,
                          MStatus* status = nullptr, std::string* error = nullptr);
// Disconnects the influence and removes its "matrix", "bindPreMatrix" and "lockWeights"
// elements and its weight from every row (the rows are not renormalised).
MStatus removeInfluence(const MObject& skinCluster, const MObject& joint,
                        std::string* error = nullptr);
// lockWeights[logical index of the joint].
MStatus setLock(const MObject& skinCluster, const MObject& joint, bool locked,
                std::string* error = nullptr);
// 0, 1 or 2.
MStatus setSkinningMethod(const MObject& skinCluster, int method, std::string* error = nullptr);

} // namespace host
