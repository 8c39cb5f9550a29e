#pragma once
// Walks the vertices of a mesh (all of them, or those of a vertex component in its order). The
// iterator reads a snapshot of the mesh taken when it was made.

#include <maya/MColor.h>
#include <maya/MColorArray.h>
#include <maya/MFloatArray.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MObject.h>
#include <maya/MPoint.h>
#include <maya/MString.h>
#include <maya/MVector.h>
#include <maya/MVectorArray.h>

#include <memory>

namespace host {
class MeshWalk;
}

class MItMeshVertex {
public:
    // Fails (kInvalidParameter) for something that is not a mesh; the iterator is then done.
    MItMeshVertex(MObject& polyObject, MStatus* status = nullptr);
    // With a component: only its vertices, in its order (other component kinds are refused).
    MItMeshVertex(const MDagPath& polyObject, MObject component = MObject::kNullObj,
                  MStatus* status = nullptr);
    ~MItMeshVertex();

    MStatus reset();
    bool isDone(MStatus* status = nullptr);
    MStatus next();
    int index(MStatus* status = nullptr);
    // Any vertex of the mesh; an index out of range fails and keeps the current vertex.
    MStatus setIndex(int index, int& prevIndex);
    int count(MStatus* status = nullptr);
    MPoint position(MSpace::Space space = MSpace::kObject, MStatus* status = nullptr);
    // The vertices sharing an edge with this one, each once, in ascending order.
    MStatus getConnectedVertices(MIntArray& vertexList);

private:
    std::unique_ptr<host::MeshWalk> walk_; // null when construction failed
};
