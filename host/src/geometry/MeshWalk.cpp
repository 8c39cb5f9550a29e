/*
 * Walks the vertices or faces of a mesh snapshot. `over` takes the mesh's geometry and counts its
 * vertices or faces. The path overload then narrows the walk to a component's elements and keeps
 * the path's inclusive matrix for kWorld. current, next and setIndex read and move the place in
 * the walk through position_ and selected_. On a component walk, setIndex parks its item in
 * selected_ without touching position_, so the next next() continues from the component position
 * the walk had before the jump.
 */
#include "geometry/MeshWalk.h"

namespace host {

namespace {

int itemCount(const MeshGeometry& mesh, MFn::Type kind)
{
    // Any kind other than kMeshVertComponent counts faces.
    return kind == MFn::kMeshVertComponent ? mesh.numVertices() : mesh.numPolygons();
}

} // namespace

std::unique_ptr<MeshWalk> MeshWalk::over(const MObject& mesh, MFn::Type kind, MStatus& status)
{
    auto geometry = meshGeometry(mesh);
    if (!geometry) {
        status = MStatus::kInvalidParameter;
        return nullptr;
    }
    std::unique_ptr<MeshWalk> walk(new MeshWalk);
    walk->total_ = itemCount(*geometry, kind);
    walk->mesh_ = std::move(geometry);
    status = MStatus::kSuccess;
    return walk;
}

std::unique_ptr<MeshWalk> MeshWalk::over(const MDagPath& path, const MObject& component,
                                         MFn::Type kind, MStatus& status)
{
    // When the path's shape is not a mesh, the status set by the mesh overload is passed back
    // unchanged.
    std::unique_ptr<MeshWalk> walk = over(meshShapeOfPath(path), kind, status);
    if (!walk)
        return nullptr;
    bool all = true;
    // componentElements fills items_ and reports through `all` whether the component covers every
    // item. In that case useComponent_ stays false and the walk runs 0 to total_ − 1 as if there
    // were no component.
    status = componentElements(component, kind, walk->total_, walk->items_, all);
    if (!status)
        return nullptr;
    walk->useComponent_ = !all;
    walk->toWorld_ = path.inclusiveMatrix();
    walk->hasPath_ = true;
    return walk;
}

int MeshWalk::current() const
{
    // A pending setIndex jump on a component walk wins over position_.
    if (selected_ >= 0)
        return selected_;
    if (useComponent_)
        return position_ < int(items_.size()) ? items_[size_t(position_)] : -1;
    return position_ < total_ ? position_ : -1;
}

MStatus MeshWalk::reset()
{
    position_ = 0;
    selected_ = -1;
    return MStatus::kSuccess;
}

MStatus MeshWalk::next()
{
    // At the end, next() fails without moving, so position_ never goes past count().
    if (current() < 0)
        return MStatus::kFailure;
    selected_ = -1;
    ++position_;
    return MStatus::kSuccess;
}

MStatus MeshWalk::setIndex(int index, int& previous)
{
    // The range is the whole mesh, not the component, so a component walk can jump to an item that
    // is not in items_.
    if (index < 0 || index >= total_)
        return MStatus::kInvalidParameter;
    previous = current();
    if (useComponent_)
        selected_ = index;
    else
        position_ = index;
    return MStatus::kSuccess;
}

int MeshWalk::count() const
{
    return useComponent_ ? int(items_.size()) : total_;
}

MPoint MeshWalk::place(int vertex, MSpace::Space space) const
{
    // `vertex` is not checked here, so callers pass one in [0, numVertices()).
    const MPoint p = toMPoint(mesh_->points()[size_t(vertex)]);
    // Without a path, kWorld gives the same object-space point as any other space.
    return hasPath_ && space == MSpace::kWorld ? p * toWorld_ : p;
}

} // namespace host
