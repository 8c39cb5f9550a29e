#pragma once
// An array of double values.

#include <maya/MArrayTemplate.h>

class MDoubleArray : public host::ArrayTemplate<double> {
public:
    using ArrayTemplate::ArrayTemplate;
};
