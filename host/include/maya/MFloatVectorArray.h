/*
 * Growable array of MFloatVector values; the const subscript returns a const reference, not a
 * copy.
 */
#pragma once
// An array of MFloatVector values.

#include <maya/MArrayTemplate.h>
#include <maya/MFloatVector.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MFloatVectorArray : public host::ArrayTemplate<MFloatVector> {
public:
    using ArrayTemplate::ArrayTemplate;
};
