#pragma once
// The evaluation context of a plug read. The host only has the normal context: the current value.

#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MDGContext {
public:
    MDGContext() = default;
    bool isNormal() const { return true; }

    static MDGContext fsNormal;
};
