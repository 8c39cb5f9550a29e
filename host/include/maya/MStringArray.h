#pragma once
// An array of MString values; the const subscript gives a value.

#include <maya/HostSlot.h>
#include <maya/MArrayTemplate.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MString;

class MStringArray : public host::ArrayTemplate<MString, host::StringSlot, MString> {
public:
    using ArrayTemplate::ArrayTemplate;
};
