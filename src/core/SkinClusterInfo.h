#pragma once
// A short-lived reader of one skin cluster: the bind-pose position of each influence, from the
// inverse of its "bindPreMatrix" element.

#include <maya/MFnDependencyNode.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MVector.h>

class MDagPath;

class SkinClusterInfo {
public:
    explicit SkinClusterInfo(const MObject& skinCluster);
    SkinClusterInfo(const SkinClusterInfo&) = delete;
    SkinClusterInfo& operator=(const SkinClusterInfo&) = delete;

    // The influence's world position at bind time; for a path that is not an influence of the
    // skin cluster, the zero vector with the failed status in status.
    MVector getInfluencePreBindPivot(const MDagPath& influence, MStatus& status) const;
    // The translation of the inverse of the plug's matrix; the zero vector when it cannot be read.
    static MVector getTranslationFromMatrixPlug(const MPlug& matrixPlug);

private:
    MFnDependencyNode node;
    MFnSkinCluster skinFn;
    MPlug bindPreMatrixPlug;
};
