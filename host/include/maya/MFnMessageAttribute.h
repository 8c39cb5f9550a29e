#pragma once
// A message attribute: no value, only connections to other message attributes.

#include <maya/MFnAttribute.h>

class MFnMessageAttribute : public MFnAttribute {
public:
    MFnMessageAttribute() = default;
    explicit MFnMessageAttribute(MObject& object, MStatus* status = nullptr);
    explicit MFnMessageAttribute(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kMessageAttribute; }

    MObject create(const MString& fullName, const MString& briefName, MStatus* status = nullptr);

protected:
    bool accepts(const MObject& object) const override;
};
