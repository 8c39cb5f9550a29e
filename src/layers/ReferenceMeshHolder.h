#pragma once
// The process-wide reference mesh: a triangle mesh that a script hands over as plain vertex and
// triangle lists, with a layer manager of its own bound to it (vertex count, neighbours and mirror
// table, but no target mesh and no skin cluster), so that layers can be built on it and transferred
// onto skinned meshes. Made on first use and destroyed when the plug-in unloads; only setMesh
// changes it, replacing the mesh and its manager together. The manager is shared: changes still waiting in the undo
// queue keep a replaced manager, and the layers they point to, alive.

#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MObject.h>

#include <boost/shared_ptr.hpp>

class MDoubleArray;
class MIntArray;
class SkinLayerManager;

class ReferenceMeshHolder {
public:
    static ReferenceMeshHolder* getInstance();
    // Frees the instance with its mesh and manager; the next getInstance makes a new, empty one.
    // For the plug-in's unload, once the undo queue no longer holds changes that share the manager.
    static void destroyInstance();

    ReferenceMeshHolder(const ReferenceMeshHolder&) = delete;
    ReferenceMeshHolder& operator=(const ReferenceMeshHolder&) = delete;

    // A new reference mesh from x, y, z per vertex and three vertex ids per triangle, with a new
    // manager bound to it. The lists are checked before anything is made: a length that is not a
    // multiple of 3, an empty list, a coordinate that is not finite, a triangle id outside the
    // vertices or a triangle that names a vertex twice throws StatusException (kInvalidParameter).
    // Any refusal, also a later one of the host or of the binding, keeps the previous mesh and
    // manager.
    void setMesh(const MDoubleArray& vertices, const MIntArray& triangles);
    // Appends the object-space positions, x, y, z per vertex; nothing before the first mesh.
    void getVertices(MDoubleArray& vertices) const;
    // The triangles as the host triangulates the mesh, three vertex ids each, face by face; empty
    // before the first mesh.
    void getTriangles(MIntArray& triangles) const;
    // Null until the first setMesh.
    SkinLayerManager* getManager() const { return manager.get(); }
    // The same manager with a share of its ownership, for holders that may outlive a later setMesh.
    boost::shared_ptr<SkinLayerManager> getManagerShared() const { return manager; }
    // The transfer source; the null object until the first setMesh.
    const MObject& getMesh() const { return mesh; }

private:
    ReferenceMeshHolder() = default;

    static ReferenceMeshHolder* instance;

    MFnMeshData meshData; // attached to the data object that owns the mesh
    MFnMesh meshFn;       // attached to the mesh
    boost::shared_ptr<SkinLayerManager> manager;
    MObject mesh;
};
