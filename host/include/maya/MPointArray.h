#pragma once
// An array of MPoint values.

#include <maya/MArrayTemplate.h>
#include <maya/MPoint.h>

class MPointArray : public host::ArrayTemplate<MPoint> {
public:
    using ArrayTemplate::ArrayTemplate;
};
