#pragma once
// An array of int values.

#include <maya/MArrayTemplate.h>

class MIntArray : public host::ArrayTemplate<int> {
public:
    using ArrayTemplate::ArrayTemplate;
};
