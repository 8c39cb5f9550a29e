#pragma once
// Walks the faces of a mesh (all of them, or those of a face component in its order). Faces are
// triangulated as a fan from their first vertex: local triangle t is corners (0, t+1, t+2), the
// numbering MPointOnMesh::triangleIndex() reports. The iterator reads a snapshot of the mesh
// taken when it was made.

#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <memory>

class MString;

namespace host {
class MeshWalk;
}

class MItMeshPolygon {
public:
    // Fails (kInvalidParameter) for something that is not a mesh; the iterator is then done.
    MItMeshPolygon(const MObject& polyObject, MStatus* status = nullptr);
    // With a component: only its faces, in its order (other component kinds are refused).
    MItMeshPolygon(const MDagPath& polyObject, MObject component = MObject::kNullObj,
                   MStatus* status = nullptr);
    ~MItMeshPolygon();

    MStatus reset();
    bool isDone(MStatus* status = nullptr);
    MStatus next();
    int index(MStatus* status = nullptr);
    // Any face of the mesh; an index out of range fails and keeps the current face.
    MStatus setIndex(int index, int& prevIndex);
    int count(MStatus* status = nullptr);
    MStatus numTriangles(int& triangles) const;
    unsigned int polygonVertexCount(MStatus* status = nullptr) const;
    MStatus getVertices(MIntArray& vertices);

    // The corners of local fan triangle `localTriIndex` and their vertex ids.
    MStatus getTriangle(int localTriIndex, MPointArray& points, MIntArray& vertexList,
                        MSpace::Space space = MSpace::kObject) const;
    // Every fan triangle of the face, three corners each.
    MStatus getTriangles(MPointArray& points, MIntArray& vertexList,
                         MSpace::Space space = MSpace::kObject) const;
    // The point of this face at a UV: succeeds only when the UV lies in one of the face's fan
    // triangles in UV space (barycentric test with 1e-6 slack, or `tolerance` when larger).
    // Without UVs it fails.
    MStatus getPointAtUV(MPoint& point, float2& uvPoint, MSpace::Space space = MSpace::kObject,
                         const MString* uvSet = nullptr, float tolerance = 0.0f);

private:
    int current() const;

    std::unique_ptr<host::MeshWalk> walk_; // null when construction failed
};
