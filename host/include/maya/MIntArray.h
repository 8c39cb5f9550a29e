#pragma once
// An array of int values; the const subscript gives a value.

#include <maya/MArrayTemplate.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MIntArray : public host::ArrayTemplate<int> {
public:
    using ArrayTemplate::ArrayTemplate;
};
