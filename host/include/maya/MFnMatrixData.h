#pragma once
// A 4x4 double matrix as a data object: the value of a matrix plug ("bindPreMatrix[l]",
// "geomMatrix", "worldMatrix[0]").

#include <maya/MFnData.h>

class MFnMatrixData : public MFnData {
public:
    MFnMatrixData() = default;
    explicit MFnMatrixData(MObject& object, MStatus* status = nullptr);
    explicit MFnMatrixData(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kMatrixData; }

    // A new value holding matrix; the set is attached to it.
    MObject create(const MMatrix& matrix, MStatus* status = nullptr);
    // Without an object: fails and gives the identity.
    const MMatrix& matrix(MStatus* status = nullptr) const;
    MStatus set(const MMatrix& matrix);
};
