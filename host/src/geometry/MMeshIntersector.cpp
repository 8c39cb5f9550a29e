/*
 * Answers closest-point queries on a mesh. create() takes the mesh's shared closest-point tree and
 * the inverse of the given matrix. getClosestPoint() maps each query point through that inverse
 * before asking the tree. A result carries the hit point, the hit triangle's face normal, two
 * barycentric weights and the face and triangle indices.
 */
#include <maya/MMeshIntersector.h>

#include "geometry/ClosestPointTree.h"
#include "geometry/MeshData.h"

#include <cmath>

MMeshIntersector::MMeshIntersector() = default;
MMeshIntersector::~MMeshIntersector() = default;

MStatus MMeshIntersector::create(MObject& meshObject, const MMatrix& matrix)
{
    // The tree is dropped first, so any failed create leaves isCreated() false.
    tree_.reset();
    const auto mesh = host::meshGeometry(meshObject);
    if (!mesh)
        return MStatus::kInvalidParameter;
    const MMatrix inverse = matrix.inverse();
    if (!(matrix * inverse).isEquivalent(MMatrix::identity, 1e-9))
        return MStatus::kInvalidParameter; // singular: world points have no object-space place
    if (mesh->numPolygons() == 0)
        return MStatus::kFailure;
    // The tree is the geometry's cached one, so intersectors over the same geometry share a single
    // build.
    tree_ = mesh->closestPointTree();
    toObject_ = inverse;
    return MStatus::kSuccess;
}

bool MMeshIntersector::isCreated() const
{
    return tree_ != nullptr;
}

MStatus MMeshIntersector::getClosestPoint(const MPoint& point, MPointOnMesh& result,
                                          double maxDistance) const
{
    // The result is reset first, so a failed query leaves a default MPointOnMesh rather than an
    // earlier result.
    result = MPointOnMesh();
    if (!tree_)
        return MStatus::kFailure;
    host::ClosestPointTree::Hit hit;
    // maxDistance is handed to the tree unchanged; the tree decides whether anything is close
    // enough.
    if (!tree_->closest(host::toVec3(point * toObject_), maxDistance, hit))
        return MStatus::kFailure;

    const int* corners = hit.vertices;
    const auto& points = tree_->points();
    const host::Vec3 n = host::cross(points[size_t(corners[1])] - points[size_t(corners[0])],
                                     points[size_t(corners[2])] - points[size_t(corners[0])]);
    const double len = host::length(n);
    result.point_ = MFloatPoint(float(hit.closest.point.x), float(hit.closest.point.y),
                                float(hit.closest.point.z));
    // A zero-area triangle gives a zero cross product, and the normal then stays at the default
    // set above.
    if (len > 0.0)
        result.normal_ = MFloatVector(float(n.x / len), float(n.y / len), float(n.z / len));
    result.bary1_ = float(hit.closest.baryA);
    result.bary2_ = float(hit.closest.baryB);
    result.face_ = hit.face;
    result.triangle_ = hit.triangle;
    return MStatus::kSuccess;
}
