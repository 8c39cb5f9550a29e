#pragma once
// An attribute made of child attributes; children are added before the compound joins a type.

#include <maya/MFnAttribute.h>

class MFnCompoundAttribute : public MFnAttribute {
public:
    MFnCompoundAttribute() = default;
    explicit MFnCompoundAttribute(MObject& object, MStatus* status = nullptr);
    explicit MFnCompoundAttribute(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kCompoundAttribute; }

    MObject create(const MString& fullName, const MString& briefName, MStatus* status = nullptr);
    // Fails when the child already has a parent, a sibling has its name, or the compound
    // already belongs to a node type.
    MStatus addChild(const MObject& child);
    unsigned int numChildren(MStatus* status = nullptr) const;
    // Past the end: a null object and kInvalidParameter.
    MObject child(unsigned int index, MStatus* status = nullptr) const;

protected:
    bool accepts(const MObject& object) const override;
};
