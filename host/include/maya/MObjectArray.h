/*
 * Reuses the host array template for MObject elements, inheriting its constructors unchanged.
 */
#pragma once
// An array of objects.

#include <maya/MArrayTemplate.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

class MObjectArray : public host::ArrayTemplate<MObject> {
public:
    using ArrayTemplate::ArrayTemplate;
};
