#pragma once
// Closest-point queries on a mesh. `create` copies the mesh's triangles into an acceleration
// tree; afterwards the mesh may change or go away. getClosestPoint is const and may be called
// from any number of threads at once.

#include <maya/MFloatPoint.h>
#include <maya/MFloatVector.h>
#include <maya/MMatrix.h>
#include <maya/MPoint.h>
#include <maya/MStatus.h>

#include <cfloat>
#include <memory>

namespace host {
class ClosestPointTree;
}

// Opaque acceleration settings (MFnMesh::autoUniformGridParams); the host picks its own.
// A point on a mesh: object-space position and unit normal of its fan triangle, the face and the
// triangle's local index within it (as MItMeshPolygon::getTriangle numbers them), and barycentric
// weights with point = b1·corner0 + b2·corner1 + (1 − b1 − b2)·corner2.
class MPointOnMesh {
public:
    MPointOnMesh() = default;

    MFloatPoint& getPoint() { return point_; }
    MFloatVector& getNormal() { return normal_; }
    const MFloatVector& getNormal() const { return normal_; }
    void getBarycentricCoords(float& b1, float& b2) const
    {
        b1 = bary1_;
        b2 = bary2_;
    }
    int faceIndex() const { return face_; }
    int triangleIndex() const { return triangle_; }

private:
    friend class MMeshIntersector;
    MFloatPoint point_;
    MFloatVector normal_;
    float bary1_ = 0.0f, bary2_ = 0.0f;
    int face_ = -1;
    int triangle_ = -1;
};

class MMeshIntersector {
public:
    MMeshIntersector();
    ~MMeshIntersector();
    MMeshIntersector(const MMeshIntersector&) = delete;
    MMeshIntersector& operator=(const MMeshIntersector&) = delete;

    // matrix: the mesh's object-to-world matrix; query points are in that world space. Fails
    // (kInvalidParameter) for something that is not a mesh or a singular matrix, and (kFailure)
    // for a mesh without faces; a failed create leaves the intersector not created.
    MStatus create(MObject& meshObject, const MMatrix& matrix = MMatrix::identity);
    bool isCreated() const;

    // The closest point of the mesh to `point` (world space, taken into object space by the
    // inverse matrix) within maxDistance, all in object space. Equal distances go to the lowest
    // face, then the lowest triangle. Not created, no point within maxDistance, or a point that is
    // not finite: kFailure and faceIndex() −1.
    MStatus getClosestPoint(const MPoint& point, MPointOnMesh& result,
                            double maxDistance = DBL_MAX) const;

private:
    std::shared_ptr<const host::ClosestPointTree> tree_;
    MMatrix toObject_;
};
