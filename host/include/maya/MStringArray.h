#pragma once
// An array of MString values.

#include <maya/MArrayTemplate.h>
#include <maya/MString.h>

class MStringArray : public host::ArrayTemplate<MString> {
public:
    using ArrayTemplate::ArrayTemplate;
};
