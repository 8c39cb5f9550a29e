#pragma once
// Procedural meshes with the vertex order, face order and UV layout of Maya's polyPlane,
// polyCylinder and polySphere. With an even axis subdivision (and for every plane) the points are
// exactly symmetric across X: the mirror of every point, x negated, is bit for bit another point.

#include "geometry/MeshGeometry.h"

#include <memory>
#include <string>

namespace host {

// In the XZ plane facing +Y: vertex i + j·(sx+1) at x = −w/2 + i·w/sx, z = h/2 − j·h/sy, UV
// (i/sx, j/sy); face i + j·sx.
std::shared_ptr<MeshGeometry> makePlane(double width, double height, int subdivisionsX,
                                        int subdivisionsY, std::string& error);

// Along Y, centred on the origin: sy+1 rings of sx vertices from the bottom up (ring vertex i at
// angle −2π(i+1)/sx about Y from +X), then the bottom and the top cap centres. Faces: the sides
// ring by ring, then the bottom and the top cap triangles.
std::shared_ptr<MeshGeometry> makeCylinder(double radius, double height, int subdivisionsAxis,
                                           int subdivisionsHeight, std::string& error);

// Centred on the origin: sy−1 rings of sx vertices from the bottom up (angles as the cylinder's),
// then the bottom and the top pole. Faces: the quads band by band, then the bottom and the top
// pole triangles.
std::shared_ptr<MeshGeometry> makeSphere(double radius, int subdivisionsAxis,
                                         int subdivisionsHeight, std::string& error);

} // namespace host
