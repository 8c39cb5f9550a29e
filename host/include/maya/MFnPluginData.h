#pragma once
// A value of a registered plug-in data type, as a data object: create one through the type's
// creator, or reach the MPxData behind a value read from a plug or a data handle.

#include <maya/MFnData.h>

class MFnPluginData : public MFnData {
public:
    MFnPluginData() = default;
    explicit MFnPluginData(MObject& object, MStatus* status = nullptr);
    explicit MFnPluginData(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kPluginData; }

    // A new value from the creator registered for id; the set is attached to it. An id that no
    // loaded plug-in registered as data fails with kInvalidParameter and gives a null object.
    MObject create(const MTypeId& id, MStatus* status = nullptr);
    // The value behind the attached object (owned by the host); null without one.
    MPxData* data(MStatus* status = nullptr);
    const MPxData* constData(MStatus* status = nullptr) const;
    MTypeId typeId(MStatus* status = nullptr) const;
};
