#pragma once
// Properties of an attribute definition. Attributes are shared by every node of their type, so
// these describe the attribute on all of them. Flags can only be changed before the attribute is
// added to a node type.

#include <maya/MFnBase.h>
#include <maya/MFnData.h>

class MString;

class MFnAttribute : public MFnBase {
public:
    MFnAttribute() = default;
    explicit MFnAttribute(MObject& object, MStatus* status = nullptr);
    explicit MFnAttribute(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kAttribute; }

    MString name(MStatus* status = nullptr) const;
    MString shortName(MStatus* status = nullptr) const;
    // The compound attribute this one is a child of; null for a top-level attribute.
    MObject parent(MStatus* status = nullptr) const;

    bool isArray(MStatus* status = nullptr) const;
    bool isStorable(MStatus* status = nullptr) const;
    bool isConnectable(MStatus* status = nullptr) const;
    bool isReadable(MStatus* status = nullptr) const;
    bool isWritable(MStatus* status = nullptr) const;
    bool isKeyable(MStatus* status = nullptr) const;
    bool isHidden(MStatus* status = nullptr) const;
    bool isCached(MStatus* status = nullptr) const;
    bool indexMatters(MStatus* status = nullptr) const;
    bool usesArrayDataBuilder(MStatus* status = nullptr) const;
    bool isUsedAsColor(MStatus* status = nullptr) const;
    // An internal attribute's new values go to its node's setInternalValueInContext first.
    bool internal(MStatus* status = nullptr) const;

    MStatus setArray(bool state);
    MStatus setStorable(bool state);
    MStatus setConnectable(bool state);
    MStatus setReadable(bool state);
    MStatus setWritable(bool state);
    MStatus setKeyable(bool state);
    MStatus setHidden(bool state);
    MStatus setCached(bool state);
    MStatus setIndexMatters(bool state);
    MStatus setUsesArrayDataBuilder(bool state);
    MStatus setUsedAsColor(bool state);
    MStatus setInternal(bool state);

protected:
    bool accepts(const MObject& object) const override;
};
