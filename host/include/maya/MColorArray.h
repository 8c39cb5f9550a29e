#pragma once
// An array of MColor values.

#include <maya/MArrayTemplate.h>
#include <maya/MColor.h>

class MColorArray : public host::ArrayTemplate<MColor> {
public:
    using ArrayTemplate::ArrayTemplate;
};
