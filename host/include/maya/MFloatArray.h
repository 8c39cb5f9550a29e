#pragma once
// An array of float values; the const subscript gives a value.

#include <maya/MArrayTemplate.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MFloatArray : public host::ArrayTemplate<float> {
public:
    using ArrayTemplate::ArrayTemplate;
};
