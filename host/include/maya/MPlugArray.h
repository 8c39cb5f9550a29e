#pragma once
// An array of plugs.

#include <maya/HostPlugSlot.h>
#include <maya/MArrayTemplate.h>

class MPlug;

class MPlugArray : public host::ArrayTemplate<MPlug, host::PlugSlot> {
public:
    using ArrayTemplate::ArrayTemplate;
};
