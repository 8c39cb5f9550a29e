/*
 * Function set over plug-in data values. create asks the registered data type's creator for a new
 * value and points object_ at its record; data, constData and typeId look that PluginDataRecord up
 * from object_ and report kInvalidParameter when object_ holds no plug-in data.
 */
#include <maya/MFnPluginData.h>

#include "plugins/PluginTypes.h"

using host::report;

MFnPluginData::MFnPluginData(MObject& object, MStatus* status) { attach(object, status); }
MFnPluginData::MFnPluginData(const MObject& object, MStatus* status) { attach(object, status); }

MObject MFnPluginData::create(const MTypeId& id, MStatus* status)
{
    MStatus s;
    // An unknown id gives a null type, and createPluginData then reports kInvalidParameter and
    // returns an empty Ref.
    host::Ref<host::PluginDataRecord> value = host::createPluginData(host::findPluginDataType(id), &s);
    // object_ is replaced even when creation fails.
    object_ = MObject(value.get());
    return report(status, s, object_);
}

MPxData* MFnPluginData::data(MStatus* status)
{
    host::PluginDataRecord* d = host::pluginDataRecord(object_);
    return report(status, d ? MStatus::kSuccess : MStatus::kInvalidParameter, d ? d->value() : nullptr);
}

const MPxData* MFnPluginData::constData(MStatus* status) const
{
    host::PluginDataRecord* d = host::pluginDataRecord(object_);
    return report(status, d ? MStatus::kSuccess : MStatus::kInvalidParameter,
                  static_cast<const MPxData*>(d ? d->value() : nullptr));
}

MTypeId MFnPluginData::typeId(MStatus* status) const
{
    host::PluginDataRecord* d = host::pluginDataRecord(object_);
    return report(status, d ? MStatus::kSuccess : MStatus::kInvalidParameter,
                  d ? d->type().id : MTypeId());
}
