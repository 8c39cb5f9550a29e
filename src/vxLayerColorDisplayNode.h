#pragma once
// The colour display node ("vxSkinLayerDisplay"): sits between a skin cluster's output and the mesh
// shape, passes the mesh through and colours its vertices with the current layer's data. The
// layer system finds, inserts, signals and deletes it through the type id and attributes below.

#include <maya/MObject.h>
#include <maya/MPxNode.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

class vxLayerColorDisplayNode : public MPxNode {
public:
    static const MString NODENAME;
    static const MTypeId NODEID;

    static MObject attrInMesh;
    static MObject attrPreSkinClusterMesh;
    static MObject attrOutMesh;
    static MObject attrInfluenceColors;
    static MObject attrInEvalTrigger;
    static MObject attrBindPreMatrix;
    static MObject attrInfluenceMatrix;
    static MObject attrInfluenceWeightsMode;
};
