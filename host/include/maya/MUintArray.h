#pragma once
// An array of unsigned int values; the const subscript gives a value.

#include <maya/MArrayTemplate.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MUintArray : public host::ArrayTemplate<unsigned int> {
public:
    using ArrayTemplate::ArrayTemplate;
};
