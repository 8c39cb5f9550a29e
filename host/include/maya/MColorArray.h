#pragma once
// An array of MColor values.

#include <maya/MArrayTemplate.h>
#include <maya/MColor.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MColorArray : public host::ArrayTemplate<MColor> {
public:
    using ArrayTemplate::ArrayTemplate;
};
