#pragma once
// An array of plugs.

#include <maya/MArrayTemplate.h>
#include <maya/MPlug.h>

class MPlugArray : public host::ArrayTemplate<MPlug> {
public:
    using ArrayTemplate::ArrayTemplate;
};
