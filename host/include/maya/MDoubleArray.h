#pragma once
// An array of double values; the const subscript gives a value.

#include <maya/MArrayTemplate.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MDoubleArray : public host::ArrayTemplate<double> {
public:
    using ArrayTemplate::ArrayTemplate;
};
