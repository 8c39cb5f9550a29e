#pragma once
// Mesh data objects: the values mesh attributes hold. A new one holds no mesh until
// MFnMesh::create fills it (with it as the parent).

#include <maya/MFnGeometryData.h>

class MFnMeshData : public MFnGeometryData {
public:
    MFnMeshData() = default;
    explicit MFnMeshData(MObject& object, MStatus* status = nullptr);
    explicit MFnMeshData(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kMeshData; }

    // A new, empty mesh data object; the function set is attached to it.
    MObject create(MStatus* status = nullptr);
};
