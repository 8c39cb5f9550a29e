#pragma once
// An array of MPoint values.

#include <maya/MArrayTemplate.h>
#include <maya/MPoint.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MPointArray : public host::ArrayTemplate<MPoint> {
public:
    using ArrayTemplate::ArrayTemplate;
};
