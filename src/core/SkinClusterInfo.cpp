/*
 * Reads the bind positions of a skin cluster's influences. An influence's logical index selects
 * its bindPreMatrix element, and the translation of that matrix's inverse is the position
 * returned.
 */
#include "core/SkinClusterInfo.h"

#include <maya/MDGContext.h>
#include <maya/MDagPath.h>
#include <maya/MFnMatrixData.h>
#include <maya/MMatrix.h>
#include <maya/MPoint.h>
#include <maya/MString.h>

SkinClusterInfo::SkinClusterInfo(const MObject& skinCluster)
    : node(skinCluster), skinFn(skinCluster), bindPreMatrixPlug(node.findPlug("bindPreMatrix"))
{
}

MVector SkinClusterInfo::getInfluencePreBindPivot(const MDagPath& influence, MStatus& status) const
{
    const unsigned logicalIndex = skinFn.indexForInfluenceObject(influence, &status);
    // On failure, status already holds the error for the caller.
    if (!status)
        return MVector();
    return getTranslationFromMatrixPlug(bindPreMatrixPlug.elementByLogicalIndex(logicalIndex));
}

MVector SkinClusterInfo::getTranslationFromMatrixPlug(const MPlug& matrixPlug)
{
    MStatus status;
    MObject value = matrixPlug.asMObject(MDGContext::fsNormal, &status);
    if (!status)
        return MVector();
    MFnMatrixData matrixData(value, &status);
    if (!status)
        return MVector();
    const MMatrix bindPose = matrixData.matrix().inverse();
    // Multiplying the origin by the matrix, with points as rows, yields its translation row.
    const MPoint pivot = MPoint(0.0, 0.0, 0.0, 1.0) * bindPose;
    return MVector(pivot.x, pivot.y, pivot.z);
}
