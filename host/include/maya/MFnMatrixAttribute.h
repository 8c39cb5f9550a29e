/*
 * Function set for 4x4 matrix attributes: create makes a new one with float or double elements,
 * and the constructors attach the set to an existing attribute object.
 */
#pragma once
// A 4x4 matrix attribute; unset values read as the identity.

#include <maya/MFnAttribute.h>

class MFnMatrixAttribute : public MFnAttribute {
public:
    // Element precision of the matrix; create uses kDouble unless told otherwise.
    enum Type { kFloat, kDouble };

    MFnMatrixAttribute() = default;
    explicit MFnMatrixAttribute(MObject& object, MStatus* status = nullptr);
    explicit MFnMatrixAttribute(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kMatrixAttribute; }

    MObject create(const MString& fullName, const MString& briefName, Type type = kDouble,
                   MStatus* status = nullptr);

protected:
    bool accepts(const MObject& object) const override;
};
