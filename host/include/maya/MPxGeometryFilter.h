#pragma once
// The attributes every geometry filter (deformer) has, as static attribute objects: the same
// records as the built-in skinCluster's "input", "inputGeometry", "outputGeometry", "groupId"
// and "envelope", so MPlug(skinCluster, MPxGeometryFilter::input) works. The host runs no
// plug-in deformers; only these attributes are offered.

#include <maya/MObject.h>
#include <maya/MPxNode.h>
#include <maya/MSelectionList.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MPxGeometryFilter {
public:
    static MObject input;
    static MObject inputGeom;
    static MObject outputGeom;
    static MObject groupId;
    static MObject envelope;
};
