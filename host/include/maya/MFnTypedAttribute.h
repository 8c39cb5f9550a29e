#pragma once
// Attributes holding a data object: a mesh, a string, a matrix, or a registered plug-in data type.

#include <maya/MFnAttribute.h>
#include <maya/MFnData.h>
#include <maya/MObject.h>

class MFnTypedAttribute : public MFnAttribute {
public:
    MFnTypedAttribute() = default;
    explicit MFnTypedAttribute(MObject& object, MStatus* status = nullptr);
    explicit MFnTypedAttribute(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kTypedAttribute; }

    // Plug-in data of that registered type id; defaultData (optional) is what unset values read.
    MObject create(const MString& fullName, const MString& briefName, const MTypeId& id,
                   MObject defaultData = MObject::kNullObj, MStatus* status = nullptr);
    // Maya 2017's forms only: the default data comes before the status pointer.
    MObject create(const MString& fullName, const MString& briefName, MFnData::Type type,
                   MObject defaultData = MObject::kNullObj, MStatus* status = nullptr);

    MFnData::Type attrType(MStatus* status = nullptr) const;
    MStatus setDefault(const MObject& defaultData);

protected:
    bool accepts(const MObject& object) const override;
};
