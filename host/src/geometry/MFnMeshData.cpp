/*
 * Mesh data function set: create() makes an empty host::MeshData object, attaches the function set
 * to it and returns it, passing the attach status out.
 */
#include <maya/MFnMeshData.h>

#include "geometry/MeshData.h"

MFnMeshData::MFnMeshData(MObject& object, MStatus* status) { attach(object, status); }
MFnMeshData::MFnMeshData(const MObject& object, MStatus* status) { attach(object, status); }

MObject MFnMeshData::create(MStatus* status)
{
    MObject data(new host::MeshData());
    const MStatus s = setObject(data);
    if (status)
        *status = s;
    return data;
}
