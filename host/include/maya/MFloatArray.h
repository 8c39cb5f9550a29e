#pragma once
// An array of float values.

#include <maya/MArrayTemplate.h>

class MFloatArray : public host::ArrayTemplate<float> {
public:
    using ArrayTemplate::ArrayTemplate;
};
