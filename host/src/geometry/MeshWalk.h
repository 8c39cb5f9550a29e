#pragma once
// What the mesh iterators share: a snapshot of the mesh, the items walked (every vertex or face,
// or a component's in its order), the place in that walk, and setIndex's jump to any item.

#include "geometry/MeshData.h"

#include <maya/MDagPath.h>
#include <maya/MTypes.h>

#include <memory>
#include <vector>

namespace host {

class MeshWalk {
public:
    // Items are the mesh's vertices (kMeshVertComponent) or faces (kMeshPolygonComponent). Null
    // with kInvalidParameter for something that is not a mesh, a component of another kind or
    // one with an element out of range.
    static std::unique_ptr<MeshWalk> over(const MObject& mesh, MFn::Type kind, MStatus& status);
    // A path gives kWorld its inclusive matrix.
    static std::unique_ptr<MeshWalk> over(const MDagPath& path, const MObject& component,
                                          MFn::Type kind, MStatus& status);

    const MeshGeometry& mesh() const { return *mesh_; }
    // The current item, or −1 when the walk is done.
    int current() const;
    MStatus reset();
    MStatus next();
    // Any item of the mesh; out of range: kInvalidParameter and the walk stays.
    MStatus setIndex(int index, int& previous);
    int count() const;
    MPoint place(int vertex, MSpace::Space space) const;

private:
    MeshWalk() = default;

    std::shared_ptr<const MeshGeometry> mesh_;
    int total_ = 0; // vertices or faces of the mesh
    std::vector<int> items_;
    bool useComponent_ = false;
    MMatrix toWorld_;
    bool hasPath_ = false;
    int position_ = 0;  // in items_, or the item itself without a component
    int selected_ = -1; // setIndex's item on a component walk, until next() or reset()
};

} // namespace host
