#pragma once
// An array of MVector values.

#include <maya/MArrayTemplate.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>
#include <maya/MVector.h>

class MVectorArray : public host::ArrayTemplate<MVector> {
public:
    using ArrayTemplate::ArrayTemplate;
};
