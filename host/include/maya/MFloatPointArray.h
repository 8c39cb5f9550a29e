#pragma once
// An array of MFloatPoint values.

#include <maya/MArrayTemplate.h>
#include <maya/MFloatPoint.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MFloatPointArray : public host::ArrayTemplate<MFloatPoint> {
public:
    using ArrayTemplate::ArrayTemplate;
};
