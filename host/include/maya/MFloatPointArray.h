#pragma once
// An array of MFloatPoint values.

#include <maya/MArrayTemplate.h>
#include <maya/MFloatPoint.h>

class MFloatPointArray : public host::ArrayTemplate<MFloatPoint> {
public:
    using ArrayTemplate::ArrayTemplate;
};
