#pragma once
// A polygon mesh: a mesh shape node, mesh data (a plug value, MFnMeshData::create) or the mesh
// geometry MFnMesh::create makes inside a data parent. Reads of a shape evaluate its "outMesh";
// edits of a shape change its own geometry (they fail while its "inMesh" is connected).
// Faces are triangulated as a fan from their first vertex. Attached through a DAG path, kWorld
// applies the path's inclusive matrix; attached to an object, kWorld is the same as kObject.

#include <maya/HostSlot.h>
#include <maya/MColor.h>
#include <maya/MColorArray.h>
#include <maya/MDGModifier.h>
#include <maya/MFnDagNode.h>
#include <maya/MObject.h>
#include <maya/MObjectArray.h>
#include <maya/MPoint.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MVector.h>
#include <maya/MVectorArray.h>

#include <memory>

class MString;

class MDGModifier;

namespace host {
class MeshGeometry;
}

class MMeshIsectAccelParams {
public:
    MMeshIsectAccelParams() = default;
};

class MFnMesh : public MFnDagNode {
public:
    enum MColorRepresentation { kAlpha = 1, kRGB = 3, kRGBA = 4 };

    MFnMesh() = default;
    explicit MFnMesh(MObject& object, MStatus* status = nullptr);
    explicit MFnMesh(const MObject& object, MStatus* status = nullptr);
    // A path to a mesh shape, or to a transform with one non-intermediate mesh shape below it.
    explicit MFnMesh(const MDagPath& path, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kMesh; }

    MStatus setObject(MObject& object);
    MStatus setObject(const MObject& object);
    MStatus setObject(const MDagPath& path);

    int numVertices(MStatus* status = nullptr) const;
    int numPolygons(MStatus* status = nullptr) const;
    int numFaceVertices(MStatus* status = nullptr) const;
    int numEdges(MStatus* status = nullptr) const;
    int numUVs(MStatus* status = nullptr) const;

    MStatus getPoints(MPointArray& vertexArray, MSpace::Space space = MSpace::kObject) const;
    MStatus getPoint(int vertexId, MPoint& position, MSpace::Space space = MSpace::kObject) const;
    // One finite point per vertex, or a failed status and nothing changed.
    MStatus setPoints(const MPointArray& vertexArray, MSpace::Space space = MSpace::kObject);
    MStatus setPoint(int vertexId, const MPoint& position, MSpace::Space space = MSpace::kObject);

    // A new mesh. Bad counts or ids fail ("could not create mesh data": a null object, nothing
    // made). parentOrOwner: kMeshData = fill that data and return its mesh geometry; a transform =
    // a new mesh shape under it (returned); null = a new transform (returned) with a mesh shape.
    // The function set is attached to the new mesh.
    MObject create(int numVertices, int numPolygons, const MPointArray& vertexArray,
                   const MIntArray& polygonCounts, const MIntArray& polygonConnects,
                   MObject parentOrOwner = MObject::kNullObj, MStatus* status = nullptr);
    // The same with the UV coordinates of the UV set; assignUVs maps them onto the faces.
    MObject create(int numVertices, int numPolygons, const MPointArray& vertexArray,
                   const MIntArray& polygonCounts, const MIntArray& polygonConnects,
                   const MFloatArray& uArray, const MFloatArray& vArray,
                   MObject parentOrOwner = MObject::kNullObj, MStatus* status = nullptr);

    MStatus getVertices(MIntArray& vertexCount, MIntArray& vertexList) const;
    MStatus getPolygonVertices(int polygonId, MIntArray& vertexList) const;
    // Face by face, the fan triangles: counts (vertices − 2) and their corners.
    MStatus getTriangles(MIntArray& triangleCounts, MIntArray& triangleVertices) const;
    // Unit normal of the face (Newell's method), in the space asked for.
    MStatus getPolygonNormal(int polygonId, MVector& normal,
                             MSpace::Space space = MSpace::kObject) const;

    // The one UV set.
    MString currentUVSetName(MStatus* status = nullptr, int instance = -1) const;
    MStatus getUVs(MFloatArray& uArray, MFloatArray& vArray, const MString* uvSet = nullptr) const;
    // New UV coordinates. Face assignments are kept when every id still exists, else dropped.
    MStatus setUVs(const MFloatArray& uArray, const MFloatArray& vArray,
                   const MString* uvSet = nullptr);
    // uvCounts must match the face vertex counts (every face mapped); ids must exist.
    MStatus assignUVs(const MIntArray& uvCounts, const MIntArray& uvIds,
                      const MString* uvSet = nullptr);
    MStatus getAssignedUVs(MIntArray& uvCounts, MIntArray& uvIds,
                           const MString* uvSet = nullptr) const;
    // The UV of the surface point closest to pt, interpolated in its fan triangle. A mesh
    // without UVs (or faces) fails with kFailure.
    MStatus getUVAtPoint(MPoint& pt, float2& uvPoint, MSpace::Space space = MSpace::kObject,
                         const MString* uvSet = nullptr, int* closestPolygon = nullptr);

    // Colours for the listed vertices, in this mesh (data) only. Lengths must match and
    // vertices exist, else nothing changes.
    MStatus setVertexColors(MColorArray& colors, MIntArray& vertexList,
                            MDGModifier* modifier = nullptr, MColorRepresentation rep = kRGBA);
    // One colour per vertex; unset ones are defaultUnsetColor, or (−1, −1, −1, −1).
    MStatus getVertexColors(MColorArray& colors, const MString* colorSet = nullptr,
                            const MColor* defaultUnsetColor = nullptr) const;

    static MMeshIsectAccelParams autoUniformGridParams();
    static MMeshIsectAccelParams uniformGridParams(int xDivisions, int yDivisions, int zDivisions);

    // Every hit of the ray source + t·direction with t in [0, maxParam] (direction not
    // normalised), both directions when testBothDirections (t in [−maxParam, maxParam]). Face and
    // triangle filters restrict the triangles tested. Hits are sorted by |t| when sortHits.
    // Returns whether there was a hit.
    bool allIntersections(const MFloatPoint& raySource, const MFloatVector& rayDirection,
                          const MIntArray* faceIds, const MIntArray* triIds, bool idsSorted,
                          MSpace::Space space, float maxParam, bool testBothDirections,
                          MMeshIsectAccelParams* accelParams, bool sortHits,
                          MFloatPointArray& hitPoints, MFloatArray* hitRayParams,
                          MIntArray* hitFaces, MIntArray* hitTriangles, MFloatArray* hitBary1s,
                          MFloatArray* hitBary2s, float tolerance = 1e-6f,
                          MStatus* status = nullptr);

protected:
    bool accepts(const MObject& object) const override;

private:
    std::shared_ptr<const host::MeshGeometry> mesh(MStatus* status) const;
    // The object-to-world matrix for kWorld; false when kWorld is the same as kObject.
    bool toWorld(MSpace::Space space, MMatrix& matrix) const;
    MObject createMesh(int numVertices, int numPolygons, const MPointArray& vertexArray,
                       const MIntArray& polygonCounts, const MIntArray& polygonConnects,
                       const MFloatArray* uArray, const MFloatArray* vArray,
                       MObject& parentOrOwner, MStatus* status);

    host::DagPathSlot path_; // the shape's path when attached through one (kWorld applies it)
    bool viaPath_ = false;
};
