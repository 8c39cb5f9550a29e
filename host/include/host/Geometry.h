#pragma once
// Building meshes for tests and hostsh. Everything takes effect at once and is not undoable.
// Each call makes a transform and a mesh shape under it and returns both; on a failure nothing
// is made, the status is kInvalidParameter and `error` (when given) says what was wrong.

#include <maya/MFloatArray.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>
#include <maya/MPointArray.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <string>

namespace host {

struct MeshNodes {
    MObject transform;
    MObject shape;
};

// A mesh from its points and faces (counts and connects, as MFnMesh::create). With UVs: the
// coordinates and one UV id per face-vertex. The transform gets `name` (made unique), the shape
// that name with "Shape" before its trailing number ("body1" → "bodyShape1").
MeshNodes createMesh(const MString& name, const MPointArray& points, const MIntArray& counts,
                     const MIntArray& connects, MStatus* status = nullptr,
                     std::string* error = nullptr);
MeshNodes createMesh(const MString& name, const MPointArray& points, const MIntArray& counts,
                     const MIntArray& connects, const MFloatArray& u, const MFloatArray& v,
                     const MIntArray& uvIds, MStatus* status = nullptr,
                     std::string* error = nullptr);

// Maya's primitives with Maya's defaults, vertex order and UVs (see PolyPrimitives.h for the
// layout); even axis subdivisions are exactly symmetric across X.
struct PlaneOptions {
    MString name = "pPlane1";
    double width = 1.0, height = 1.0;
    int subdivisionsX = 10, subdivisionsY = 10;
};
struct CylinderOptions {
    MString name = "pCylinder1";
    double radius = 1.0, height = 2.0;
    int subdivisionsAxis = 20, subdivisionsHeight = 1;
};
struct SphereOptions {
    MString name = "pSphere1";
    double radius = 1.0;
    int subdivisionsAxis = 20, subdivisionsHeight = 20;
};
MeshNodes polyPlane(const PlaneOptions& options = {}, MStatus* status = nullptr,
                    std::string* error = nullptr);
MeshNodes polyCylinder(const CylinderOptions& options = {}, MStatus* status = nullptr,
                       std::string* error = nullptr);
MeshNodes polySphere(const SphereOptions& options = {}, MStatus* status = nullptr,
                     std::string* error = nullptr);

// The points of a mesh shape (evaluated), for read-back.
MPointArray meshPoints(const MObject& shape, MStatus* status = nullptr);

} // namespace host
