#pragma once
// Numeric attributes: a single number, or two to four numbers as a compound with children
// (createColor: "<name>R/G/B", createPoint: "<name>X/Y/Z", other compounds "<name>0/1/2").

#include <maya/MFnAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MObject.h>

class MFnNumericAttribute : public MFnAttribute {
public:
    MFnNumericAttribute() = default;
    explicit MFnNumericAttribute(MObject& object, MStatus* status = nullptr);
    explicit MFnNumericAttribute(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kNumericAttribute; }

    MObject create(const MString& fullName, const MString& briefName, MFnNumericData::Type type,
                   double defaultValue = 0, MStatus* status = nullptr);
    MObject createColor(const MString& fullName, const MString& briefName, MStatus* status = nullptr);
    MObject createPoint(const MString& fullName, const MString& briefName, MStatus* status = nullptr);

    MFnNumericData::Type unitType(MStatus* status = nullptr) const;
    // A single number's default, or every child's for a compound.
    MStatus setDefault(double value);
    MStatus setDefault(double a, double b, double c);
    MStatus getDefault(double& value) const;

protected:
    bool accepts(const MObject& object) const override;
};
