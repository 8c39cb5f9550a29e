/*
 * Turns plain vertex and triangle lists from a script into the process-wide reference mesh and
 * reads it back. checkLists refuses any list the host or later lookups could not use, then setMesh
 * builds the points, a face count of 3 per triangle, a mesh data object, the mesh and a freshly
 * bound SkinLayerManager. Only when all of these exist does it swap them into the singleton's
 * members, so a throw at any step leaves the previous mesh and manager in place. The getters read
 * the current mesh through the same function set and return nothing before the first setMesh.
 */
#include "layers/ReferenceMeshHolder.h"

#include "core/StatusException.h"
#include "layers/SkinLayerManager.h"

#include <maya/MDoubleArray.h>
#include <maya/MIntArray.h>
#include <maya/MPoint.h>
#include <maya/MPointArray.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

#include <boost/make_shared.hpp>

#include <cmath>

namespace {

void refuse(const MString& message)
{
    throwStatusException(message.asChar(), MStatus::kInvalidParameter);
}

// The lists come from a script: everything that would make a mesh the host refuses, or one that
// reads out of range, is refused here with what was wrong.
void checkLists(const MDoubleArray& vertices, const MIntArray& triangles)
{
    // The length checks come first: the loops below read whole triples and would run past the end
    // of a partial one.
    if (vertices.length() % 3 != 0)
        throwStatusException("Invalid number of coordinates in vertices list", MStatus::kInvalidParameter);
    if (triangles.length() % 3 != 0)
        throwStatusException("Invalid number of IDs in triangles list", MStatus::kInvalidParameter);
    if (vertices.length() == 0)
        refuse("the reference mesh needs at least one vertex in its vertices list");
    if (triangles.length() == 0)
        refuse("the reference mesh needs at least one triangle in its triangles list");

    for (unsigned i = 0; i < vertices.length(); ++i) {
        if (!std::isfinite(vertices[i])) {
            MString message = "coordinate ";
            // i % 3 is the axis and i / 3 the vertex, so i = 7 is reported as coordinate 1 of
            // vertex 2.
            message += static_cast<int>(i % 3);
            message += " of reference mesh vertex ";
            message += static_cast<int>(i / 3);
            message += " is not a finite number";
            refuse(message);
        }
    }
    const int vertexCount = static_cast<int>(vertices.length() / 3);
    for (unsigned t = 0; t < triangles.length(); t += 3) {
        for (unsigned k = 0; k < 3; ++k) {
            const int id = triangles[t + k];
            MString message = "reference mesh triangle ";
            message += static_cast<int>(t / 3);
            // Ids are signed, so a negative id is refused here as well as one at or beyond
            // vertexCount.
            if (id < 0 || id >= vertexCount) {
                message += " uses vertex ";
                message += id;
                message += ", but the vertices list gives ";
                message += vertexCount;
                message += " vertices";
                refuse(message);
            }
            // Each corner is compared only with the earlier corners of its own triangle, so (4, 2,
            // 4) is refused at k = 2.
            for (unsigned before = 0; before < k; ++before) {
                if (triangles[t + before] == id) {
                    message += " uses vertex ";
                    message += id;
                    message += " twice";
                    refuse(message);
                }
            }
        }
    }
}

} // namespace

// Created lazily by getInstance; it stays null after destroyInstance until the next call.
ReferenceMeshHolder* ReferenceMeshHolder::instance = nullptr;

ReferenceMeshHolder* ReferenceMeshHolder::getInstance()
{
    if (!instance)
        instance = new ReferenceMeshHolder();
    return instance;
}

void ReferenceMeshHolder::destroyInstance()
{
    delete instance;
    // Nulling the pointer lets a later getInstance build a new, empty holder instead of returning
    // freed memory.
    instance = nullptr;
}

void ReferenceMeshHolder::setMesh(const MDoubleArray& vertices, const MIntArray& triangles)
{
    checkLists(vertices, triangles);

    const int vertexCount = static_cast<int>(vertices.length() / 3);
    const int triangleCount = static_cast<int>(triangles.length() / 3);
    MPointArray points(static_cast<unsigned>(vertexCount));
    for (unsigned k = 0; k < points.length(); ++k)
        points[k] = MPoint(vertices[3 * k], vertices[3 * k + 1], vertices[3 * k + 2], 1.0);
    // Every face gets three corners, so the triangles list can be passed unchanged as the face
    // connectivity.
    MIntArray counts(static_cast<unsigned>(triangleCount), 3);

    // The new mesh and its manager are made aside, so that a refusal keeps the previous ones.
    MStatus status;
    MFnMeshData newData;
    MObject newParent = newData.create(&status);
    CHECK_STATUS("could not create mesh data parent", status);
    MFnMesh newFn;
    MObject newMesh = newFn.create(vertexCount, triangleCount, points, counts, triangles, newParent, &status);
    CHECK_STATUS("could not create mesh data", status);
    boost::shared_ptr<SkinLayerManager> newManager = boost::make_shared<SkinLayerManager>();
    newManager->setInputMesh(newMesh);

    // Members change only from here on, after every call that can throw has succeeded. Reassigning
    // manager releases the old one unless undo entries still share it.
    meshData.setObject(newParent);
    meshFn.setObject(newMesh);
    mesh = newMesh;
    manager = newManager;
}

// Appends to whatever the caller's array already holds, unlike getTriangles, which clears its
// array first.
void ReferenceMeshHolder::getVertices(MDoubleArray& vertices) const
{
    if (mesh.isNull())
        return;
    MPointArray points;
    CHECK_STATUS("could not read the reference mesh's vertices", meshFn.getPoints(points, MSpace::kObject));
    for (unsigned k = 0; k < points.length(); ++k) {
        vertices.append(points[k].x);
        vertices.append(points[k].y);
        vertices.append(points[k].z);
    }
}

void ReferenceMeshHolder::getTriangles(MIntArray& triangles) const
{
    triangles.clear();
    if (mesh.isNull())
        return;
    MIntArray counts;
    // The per-face counts are discarded; only the flat list of vertex ids is returned.
    CHECK_STATUS("could not read the reference mesh's triangles", meshFn.getTriangles(counts, triangles));
}
