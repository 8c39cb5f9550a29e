#pragma once
// Mesh values in the graph. A MeshData record is the value of a mesh attribute or an
// MFnMeshData object; its clones share the MeshGeometry until one of them is written (copy on
// write), so passing a mesh along connections copies nothing. A MeshGeomData object is what
// MFnMesh::create returns inside a data parent: it names the parent's geometry.
//
// A mesh shape's own geometry is the stored value of its "inMesh" (when that is connected, the
// pulled input); "outMesh" and "worldMesh[0]" are computed from it, sharing the geometry.

#include "geometry/MeshGeometry.h"
#include "graph/Data.h"

#include <maya/MDagPath.h>
#include <maya/MPoint.h>

#include <memory>
#include <string>
#include <vector>

namespace host {

class NodeRecord;

class MeshData : public DataRecord {
public:
    MeshData() = default;
    explicit MeshData(std::shared_ptr<MeshGeometry> geometry) : geometry_(std::move(geometry)) {}
    MFn::Type apiType() const override { return MFn::kMeshData; }
    MFnData::Type dataType() const override { return MFnData::kMesh; }
    Ref<DataRecord> clone() const override { return makeRef<MeshData>(geometry_); }

    // Null for data that holds no mesh yet.
    std::shared_ptr<const MeshGeometry> geometry() const { return geometry_; }
    // This value's own geometry, copied first when other values share it; null when empty.
    MeshGeometry* writableGeometry();
    void setGeometry(std::shared_ptr<MeshGeometry> geometry) { geometry_ = std::move(geometry); }

private:
    std::shared_ptr<MeshGeometry> geometry_;
};

class MeshGeomData : public DataRecord {
public:
    explicit MeshGeomData(Ref<MeshData> owner) : owner(std::move(owner)) {}
    MFn::Type apiType() const override { return MFn::kMeshGeom; }
    MFnData::Type dataType() const override { return MFnData::kMesh; }
    Ref<DataRecord> clone() const override { return owner->clone(); }

    const Ref<MeshData> owner;
};

// A mesh with no vertices and no faces (what an empty shape or empty data reads as).
const std::shared_ptr<const MeshGeometry>& emptyMesh();

// The mesh value of a scene's tables, or null with error set when the tables do not make a mesh.
Ref<DataRecord> makeMeshValue(std::vector<Vec3> points, std::vector<int> counts, std::vector<int> connects,
                              std::vector<float> u, std::vector<float> v, std::vector<int> uvIds,
                              std::string& error);

// The mesh behind a mesh shape node (its "outMesh", computed when dirty), mesh data or mesh
// geometry. Null for anything else, or for a node that was destroyed.
std::shared_ptr<const MeshGeometry> meshGeometry(const MObject& object);

// Where edits of the object's mesh go: the data itself, a geometry object's parent data, or a
// shape's own "inMesh" value (its outputs are then dropped and marked dirty; `shape` is set, and
// the caller marks "inMesh" changed again after writing). Null, with kInvalidParameter for
// something that is not a mesh, or kFailure for a shape whose "inMesh" is connected (its
// geometry comes from upstream).
MeshData* editableMeshData(const MObject& object, NodeRecord** shape, MStatus& status);
// After an edit of a shape's geometry: its outputs become dirty.
void meshChanged(NodeRecord& shape);

// The elements of a component of `kind` over `count` items: false (kInvalidParameter) for
// another kind of object or an element outside [0, count). A null or complete component leaves
// `all` set and `elements` empty.
MStatus componentElements(const MObject& component, MFn::Type kind, int count,
                          std::vector<int>& elements, bool& all);

// The mesh shape a DAG path names: the path's end node, or the one non-intermediate shape
// directly below a transform. Null for anything else (or an invalid path).
MObject meshShapeOfPath(const MDagPath& path);

inline MPoint toMPoint(const Vec3& p) { return MPoint(p.x, p.y, p.z); }
// The cartesian point (x, y, z divided by a w that is neither 0 nor 1).
inline Vec3 toVec3(const MPoint& p)
{
    MPoint c = p;
    c.cartesianize();
    return {c.x, c.y, c.z};
}

} // namespace host
