/*
 * Iterates over a mesh's vertices, all of them or those of a component, through a host::MeshWalk.
 * It reads each vertex's position and its edge-connected neighbours from the walked mesh. A
 * missing walk makes the iterator report done at once, and its queries then fail.
 */
#include <maya/MItMeshVertex.h>

#include "geometry/MeshWalk.h"
#include "graph/Records.h"

#include <maya/MIntArray.h>

using host::report;

MItMeshVertex::MItMeshVertex(MObject& polyObject, MStatus* status)
{
    MStatus s;
    walk_ = host::MeshWalk::over(polyObject, MFn::kMeshVertComponent, s);
    report(status, s);
}

MItMeshVertex::MItMeshVertex(const MDagPath& polyObject, MObject component, MStatus* status)
{
    MStatus s;
    walk_ = host::MeshWalk::over(polyObject, component, MFn::kMeshVertComponent, s);
    report(status, s);
}

MItMeshVertex::~MItMeshVertex() = default;

MStatus MItMeshVertex::reset()
{
    return walk_ ? walk_->reset() : MStatus(MStatus::kFailure);
}

bool MItMeshVertex::isDone(MStatus* status)
{
    report(status, walk_ ? MStatus::kSuccess : MStatus::kFailure);
    // Unlike the status, the result treats a missing walk as done, so a loop over a bad object
    // runs zero times.
    return !walk_ || walk_->current() < 0;
}

MStatus MItMeshVertex::next()
{
    return walk_ ? walk_->next() : MStatus(MStatus::kFailure);
}

int MItMeshVertex::index(MStatus* status)
{
    const int v = walk_ ? walk_->current() : -1;
    report(status, v >= 0 ? MStatus::kSuccess : MStatus::kFailure);
    return v;
}

MStatus MItMeshVertex::setIndex(int index, int& prevIndex)
{
    return walk_ ? walk_->setIndex(index, prevIndex) : MStatus(MStatus::kInvalidParameter);
}

int MItMeshVertex::count(MStatus* status)
{
    report(status, walk_ ? MStatus::kSuccess : MStatus::kFailure);
    return walk_ ? walk_->count() : 0;
}

MPoint MItMeshVertex::position(MSpace::Space space, MStatus* status)
{
    const int v = index(status);
    // Off the walk this returns the origin, and index() has already reported the failure through
    // status.
    return v >= 0 ? walk_->place(v, space) : MPoint();
}

MStatus MItMeshVertex::getConnectedVertices(MIntArray& vertexList)
{
    const int v = index();
    if (v < 0)
        return MStatus::kFailure;
    // Neighbour lists are built once per topology, sorted and without repeats, so vertexList comes
    // out in ascending vertex order.
    const host::IndexSpan neighbours = walk_->mesh().topology().neighbours(v);
    vertexList.setLength(unsigned(neighbours.size()));
    for (int i = 0; i < neighbours.size(); ++i)
        vertexList[unsigned(i)] = neighbours[i];
    return MStatus::kSuccess;
}
