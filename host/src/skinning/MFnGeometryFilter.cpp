/*
 * Function set over a geometry-filter node record. Each method resolves the attached object to its
 * node record and refuses a missing or dead node with kInvalidParameter. It then reads the
 * filter's input or output shapes through host::filterShapes or filterShape, or goes through a
 * plug on the envelope attribute. Calls with an optional status pass both status and value through
 * report.
 */
#include <maya/MFnGeometryFilter.h>

#include "skinning/SkinCluster.h"

#include <maya/MObjectArray.h>

using host::NodeRecord;
using host::report;

MFnGeometryFilter::MFnGeometryFilter(MObject& object, MStatus* status) { attach(object, status); }
MFnGeometryFilter::MFnGeometryFilter(const MObject& object, MStatus* status) { attach(object, status); }

// A node must be alive as well as match the function type, so a deleted node cannot be attached.
bool MFnGeometryFilter::accepts(const MObject& object) const
{
    const NodeRecord* n = host::nodeRecord(object);
    return n && n->alive() && object.hasFn(type());
}

MStatus MFnGeometryFilter::getInputGeometry(MObjectArray& objects) const
{
    objects.clear();
    NodeRecord* filter = host::nodeRecord(object_);
    if (!filter || !filter->alive())
        return MStatus::kInvalidParameter;
    // The boolean selects inputs (true) or outputs (false). The multi index in each pair is
    // dropped, so array positions follow the order filterShapes returns.
    for (const auto& [index, shape] : host::filterShapes(*filter, true))
        objects.append(MObject(shape));
    return MStatus::kSuccess;
}

MStatus MFnGeometryFilter::getOutputGeometry(MObjectArray& objects) const
{
    objects.clear();
    NodeRecord* filter = host::nodeRecord(object_);
    if (!filter || !filter->alive())
        return MStatus::kInvalidParameter;
    for (const auto& [index, shape] : host::filterShapes(*filter, false))
        objects.append(MObject(shape));
    return MStatus::kSuccess;
}

// Compares the shape's node record with each output. A shape that is not an output, or a dead
// filter, yields 0 with kInvalidParameter, so callers must check the status because 0 is also a
// valid index.
unsigned int MFnGeometryFilter::indexForOutputShape(const MObject& shape, MStatus* status) const
{
    NodeRecord* filter = host::nodeRecord(object_);
    if (filter && filter->alive())
        for (const auto& [index, found] : host::filterShapes(*filter, false))
            if (found == host::nodeRecord(shape))
                return report(status, MStatus::kSuccess, index);
    return report(status, MStatus::kInvalidParameter, 0u);
}

MObject MFnGeometryFilter::inputShapeAtIndex(unsigned int index, MStatus* status) const
{
    NodeRecord* filter = host::nodeRecord(object_);
    // A dead filter and an index with no shape both give a null MObject and kInvalidParameter.
    NodeRecord* shape = filter && filter->alive() ? host::filterShape(*filter, true, index) : nullptr;
    return report(status, shape ? MStatus::kSuccess : MStatus::kInvalidParameter,
                  shape ? MObject(shape) : MObject());
}

MObject MFnGeometryFilter::outputShapeAtIndex(unsigned int index, MStatus* status) const
{
    NodeRecord* filter = host::nodeRecord(object_);
    NodeRecord* shape = filter && filter->alive() ? host::filterShape(*filter, false, index) : nullptr;
    return report(status, shape ? MStatus::kSuccess : MStatus::kInvalidParameter,
                  shape ? MObject(shape) : MObject());
}

float MFnGeometryFilter::envelope(MStatus* status) const
{
    NodeRecord* filter = host::nodeRecord(object_);
    if (!filter || !filter->alive())
        return report(status, MStatus::kInvalidParameter, 0.0f);
    // The envelope is read and written through a plug on the filter's envelope attribute, so the
    // status comes from the plug call.
    return MPlug(filter, host::skinAttributes().envelope, nullptr).asFloat(MDGContext::fsNormal, status);
}

MStatus MFnGeometryFilter::setEnvelope(float envelope)
{
    NodeRecord* filter = host::nodeRecord(object_);
    if (!filter || !filter->alive())
        return MStatus::kInvalidParameter;
    return MPlug(filter, host::skinAttributes().envelope, nullptr).setValue(envelope);
}
