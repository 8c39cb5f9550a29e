#pragma once
// A skin cluster: its influences (the nodes connected to "matrix" elements, physical order =
// ascending logical index) and its weights (weightList[v].weights[logical influence]).
// Influence indices passed to setWeights/getWeights are physical. Attaching to anything that is
// not a skin cluster fails with kInvalidParameter.

#include <maya/MFnGeometryFilter.h>
#include <maya/MObject.h>

class MFnSkinCluster : public MFnGeometryFilter {
public:
    MFnSkinCluster() = default;
    explicit MFnSkinCluster(MObject& object, MStatus* status = nullptr);
    explicit MFnSkinCluster(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kSkinClusterFilter; }

    // The influences' DAG paths, in physical order; returns their count.
    unsigned int influenceObjects(MDagPathArray& paths, MStatus* status = nullptr) const;
    // The logical "matrix" index of an influence; a node that is not one: kInvalidParameter.
    unsigned int indexForInfluenceObject(const MDagPath& path, MStatus* status = nullptr) const;

    // Writes values (vertex-major: components × influenceIndices) to the vertices' rows,
    // zeros included. shape must be the deformed shape or its transform; a null component is
    // refused (kInvalidParameter), as for setBlendWeights and getBlendWeights. With oldValues: it is replaced by every influence's previous weight at each
    // vertex (vertex-major, physical order). normalize scales the unlisted influences of each row
    // so that it sums to 1. A wrong shape, a length mismatch or an influence index out of range
    // fails with kInvalidParameter and writes nothing.
    MStatus setWeights(const MDagPath& shape, const MObject& components,
                       MIntArray& influenceIndices, MDoubleArray& values, bool normalize = true,
                       MDoubleArray* oldValues = nullptr);
    MStatus setWeights(const MDagPath& shape, const MObject& components,
                       unsigned int influenceIndex, double value, bool normalize = true,
                       MDoubleArray* oldValues = nullptr);
    // Every influence's weight at each vertex (vertex-major, physical order); influenceCount =
    // the number of influences. Missing elements read 0. A null component means every vertex.
    MStatus getWeights(const MDagPath& shape, const MObject& components, MDoubleArray& weights,
                       unsigned int& influenceCount) const;
    // The listed influences' weights at each vertex (vertex-major).
    MStatus getWeights(const MDagPath& shape, const MObject& components,
                       MIntArray& influenceIndices, MDoubleArray& weights) const;
    MStatus getWeights(const MDagPath& shape, const MObject& components,
                       unsigned int influenceIndex, MDoubleArray& weights) const;

    // blendWeights[v] = value, stored as given.
    MStatus setBlendWeights(const MDagPath& shape, const MObject& components,
                            const MDoubleArray& weights);
    MStatus getBlendWeights(const MDagPath& shape, const MObject& components,
                            MDoubleArray& weights) const;

protected:
    bool accepts(const MObject& object) const override;
};
