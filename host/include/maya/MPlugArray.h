/*
 * Instantiates the host array template with MPlug elements, stored through host::PlugSlot, and
 * keeps the template's constructors.
 */
#pragma once
// An array of plugs.

#include <maya/HostSlot.h>
#include <maya/MArrayTemplate.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MPlug;

class MPlugArray : public host::ArrayTemplate<MPlug, host::PlugSlot> {
public:
    using ArrayTemplate::ArrayTemplate;
};
