#pragma once
// A geometry filter (deformer) node such as a skin cluster: the shapes it reads and writes.

#include <maya/MFnDependencyNode.h>
#include <maya/MObject.h>

class MFnGeometryFilter : public MFnDependencyNode {
public:
    MFnGeometryFilter() = default;
    explicit MFnGeometryFilter(MObject& object, MStatus* status = nullptr);
    explicit MFnGeometryFilter(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kGeometryFilt; }

    // For each connected input[i].inputGeometry, in index order: the first shape upstream,
    // walking through non-shape nodes (the original, intermediate mesh).
    MStatus getInputGeometry(MObjectArray& objects) const;
    // For each connected outputGeometry[i], in index order: the first shape downstream, walking
    // through non-shape nodes (a display node between the deformer and the mesh).
    MStatus getOutputGeometry(MObjectArray& objects) const;
    // The logical outputGeometry index whose shape is `shape`; kInvalidParameter when none.
    unsigned int indexForOutputShape(const MObject& shape, MStatus* status = nullptr) const;
    MObject inputShapeAtIndex(unsigned int index, MStatus* status = nullptr) const;
    MObject outputShapeAtIndex(unsigned int index, MStatus* status = nullptr) const;
    float envelope(MStatus* status = nullptr) const;
    MStatus setEnvelope(float envelope);

protected:
    bool accepts(const MObject& object) const override;
};
