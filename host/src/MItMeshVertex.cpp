/*
 * Walks the vertices of a mesh, either every vertex in index order or only those a component
 * lists. position_ is the cursor into the mesh or into vertices_; selected_ holds a vertex reached
 * through setIndex during a component walk and overrides the cursor until next or reset clears it.
 * current() turns this state into a vertex index or -1, and the queries read through it, so past
 * the end they report failure. Positions come from the mesh's points and, for the path
 * constructor, can be moved to world space with the path's inclusive matrix.
 */
#include <maya/MItMeshVertex.h>

#include "MeshData.h"

namespace {

void report(MStatus* status, MStatus s)
{
    if (status)
        *status = s;
}

} // namespace

// Built from a bare object, with no component and no path, so kWorld positions come back in object
// space.
MItMeshVertex::MItMeshVertex(MObject& polyObject, MStatus* status)
    : mesh_(host::meshGeometry(polyObject))
{
    report(status, mesh_ ? MStatus::kSuccess : MStatus::kInvalidParameter);
}

MItMeshVertex::MItMeshVertex(const MDagPath& polyObject, MObject component, MStatus* status)
{
    const MObject shape = host::meshShapeOfPath(polyObject);
    auto mesh = host::meshGeometry(shape);
    if (!mesh) {
        report(status, MStatus::kInvalidParameter);
        return;
    }
    // When componentElements leaves all true, the walk covers the whole mesh and vertices_ is not
    // consulted.
    bool all = true;
    const MStatus s = host::componentElements(component, MFn::kMeshVertComponent,
                                              mesh->numVertices(), vertices_, all);
    if (!s) {
        report(status, s);
        return;
    }
    // mesh_ is kept only after the component is accepted, so on any earlier return mesh_ stays
    // empty and every query fails.
    mesh_ = std::move(mesh);
    useComponent_ = !all;
    toWorld_ = polyObject.inclusiveMatrix();
    hasPath_ = true;
    report(status, MStatus::kSuccess);
}

MItMeshVertex::~MItMeshVertex() = default;

int MItMeshVertex::current() const
{
    if (!mesh_)
        return -1;
    // A vertex reached through setIndex during a component walk takes precedence over the cursor.
    if (selected_ >= 0)
        return selected_;
    if (useComponent_)
        return position_ < int(vertices_.size()) ? vertices_[size_t(position_)] : -1;
    return position_ < mesh_->numVertices() ? position_ : -1;
}

MStatus MItMeshVertex::reset()
{
    if (!mesh_)
        return MStatus::kFailure;
    position_ = 0;
    selected_ = -1;
    return MStatus::kSuccess;
}

bool MItMeshVertex::isDone(MStatus* status)
{
    report(status, mesh_ ? MStatus::kSuccess : MStatus::kFailure);
    return current() < 0;
}

MStatus MItMeshVertex::next()
{
    if (current() < 0)
        return MStatus::kFailure;
    // Stepping clears the jump and resumes from the cursor, not from the jumped-to vertex: with
    // vertices_ [2,5,9] at position 0, setIndex(7) then next lands on 5.
    selected_ = -1;
    ++position_;
    return MStatus::kSuccess;
}

int MItMeshVertex::index(MStatus* status)
{
    const int v = current();
    report(status, v >= 0 ? MStatus::kSuccess : MStatus::kFailure);
    return v;
}

MStatus MItMeshVertex::setIndex(int index, int& prevIndex)
{
    // The index is checked against the whole mesh, not the component, so a jump can reach a vertex
    // the component does not list.
    if (!mesh_ || index < 0 || index >= mesh_->numVertices())
        return MStatus::kInvalidParameter;
    prevIndex = current();
    if (useComponent_)
        selected_ = index;
    else
        position_ = index;
    return MStatus::kSuccess;
}

int MItMeshVertex::count(MStatus* status)
{
    report(status, mesh_ ? MStatus::kSuccess : MStatus::kFailure);
    if (!mesh_)
        return 0;
    // With a component this is the length of the walk, not the mesh's vertex count.
    return useComponent_ ? int(vertices_.size()) : mesh_->numVertices();
}

MPoint MItMeshVertex::position(MSpace::Space space, MStatus* status)
{
    const int v = current();
    report(status, v >= 0 ? MStatus::kSuccess : MStatus::kFailure);
    if (v < 0)
        return MPoint();
    const MPoint p = host::toMPoint(mesh_->points()[size_t(v)]);
    // The point is multiplied on the left of the path's inclusive matrix, and only when a path was
    // given.
    return hasPath_ && space == MSpace::kWorld ? p * toWorld_ : p;
}

MStatus MItMeshVertex::getConnectedVertices(MIntArray& vertexList)
{
    const int v = current();
    if (v < 0)
        return MStatus::kFailure;
    // The output array is resized to exactly the neighbour count, so earlier contents are dropped.
    const host::IndexSpan neighbours = mesh_->topology().neighbours(v);
    vertexList.setLength(unsigned(neighbours.size()));
    for (int i = 0; i < neighbours.size(); ++i)
        vertexList[unsigned(i)] = neighbours[i];
    return MStatus::kSuccess;
}
