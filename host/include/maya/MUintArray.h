#pragma once
// An array of unsigned int values.

#include <maya/MArrayTemplate.h>

class MUintArray : public host::ArrayTemplate<unsigned int> {
public:
    using ArrayTemplate::ArrayTemplate;
};
