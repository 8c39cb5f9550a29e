/*
 * Growable array of DAG paths, held in host::DagPathSlot slots since this header only declares
 * MDagPath.
 */
#pragma once
// An array of DAG paths.

#include <maya/HostSlot.h>
#include <maya/MArrayTemplate.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MDagPath;

class MDagPathArray : public host::ArrayTemplate<MDagPath, host::DagPathSlot> {
public:
    using ArrayTemplate::ArrayTemplate;
};
