#pragma once
// The host's primitives with even axis subdivisions, whose points are exactly symmetric across X,
// and a slow reference for the vertex at a point's reflection.

#include <host/Geometry.h>
#include <host/Scene.h>

#include <maya/MPoint.h>
#include <maya/MPointArray.h>

#include <string>
#include <vector>

enum class SymmetricMesh { Plane, Cylinder, Sphere };

inline const char* meshName(SymmetricMesh kind)
{
    switch (kind) {
    case SymmetricMesh::Plane:
        return "plane";
    case SymmetricMesh::Cylinder:
        return "cylinder";
    case SymmetricMesh::Sphere:
        return "sphere";
    }
    return "";
}

const std::vector<SymmetricMesh> SYMMETRIC_MESHES = {SymmetricMesh::Plane, SymmetricMesh::Cylinder,
                                                     SymmetricMesh::Sphere};

// Axis subdivisions of the cylinder and the sphere: a multiple of 4, so that two vertices of each
// ring lie on the plane x = 0.
const int RING_VERTICES = 8;

// Plane 6 x 4 (35 vertices; its middle column at x = 0), cylinder of 8 x 2 (3 rings and 2 cap
// centres), sphere of 8 x 6 (5 rings and 2 poles). Made in the current scene.
inline host::MeshNodes makeSymmetricMesh(SymmetricMesh kind, const char* name = nullptr)
{
    switch (kind) {
    case SymmetricMesh::Plane: {
        host::PlaneOptions options;
        options.width = 3.0;
        options.height = 2.0;
        options.subdivisionsX = 6;
        options.subdivisionsY = 4;
        if (name)
            options.name = name;
        return host::polyPlane(options);
    }
    case SymmetricMesh::Cylinder: {
        host::CylinderOptions options;
        options.subdivisionsAxis = RING_VERTICES;
        options.subdivisionsHeight = 2;
        if (name)
            options.name = name;
        return host::polyCylinder(options);
    }
    case SymmetricMesh::Sphere: {
        host::SphereOptions options;
        options.subdivisionsAxis = RING_VERTICES;
        options.subdivisionsHeight = 6;
        if (name)
            options.name = name;
        return host::polySphere(options);
    }
    }
    return host::MeshNodes();
}

// The vertex whose point is the reflection of vertex v's across the plane where coordinate `axis`
// is 0, within tolerance; -1 when there is none.
inline int reflectedVertex(const MPointArray& points, unsigned v, unsigned axis, double tolerance = 1e-9)
{
    MPoint reflected = points[v];
    reflected[axis] = -reflected[axis];
    for (unsigned i = 0; i < points.length(); ++i)
        if (points[i].distanceTo(reflected) <= tolerance)
            return static_cast<int>(i);
    return -1;
}
