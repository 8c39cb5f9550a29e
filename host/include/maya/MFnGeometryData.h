#pragma once
// The function set of geometry data values: here only the base of the mesh data function set.

#include <maya/MFnData.h>

class MFnGeometryData : public MFnData {
public:
    MFnGeometryData() = default;
};
