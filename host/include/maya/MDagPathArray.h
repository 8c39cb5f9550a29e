#pragma once
// An array of DAG paths.

#include <maya/MArrayTemplate.h>
#include <maya/MDagPath.h>

class MDagPathArray : public host::ArrayTemplate<MDagPath> {
public:
    using ArrayTemplate::ArrayTemplate;
};
