// The mesh-building side of the harness (host/Geometry.h).

#include <host/Geometry.h>
#include <host/Scene.h>

#include <maya/MFnMesh.h>

#include "geometry/MeshData.h"
#include "geometry/PolyPrimitives.h"
#include "graph/Graph.h"

#include <cctype>

namespace host {

namespace {

// Sets both optional outputs, kInvalidParameter and the message, and returns an empty MeshNodes so
// callers can return it directly.
MeshNodes fail(MStatus* status, std::string* error, const std::string& message)
{
    if (status)
        *status = MStatus::kInvalidParameter;
    if (error)
        *error = message;
    return {};
}

// "body1" → "bodyShape1", "arm" → "armShape".
std::string shapeName(const std::string& transform)
{
    // Splits off the trailing digits and puts "Shape" in front of them. For "body12", digits goes
    // from 6 down to 4, which gives "body"+"Shape"+"12". A name made only of digits, such as "12",
    // becomes "Shape12".
    size_t digits = transform.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(transform[digits - 1])))
        --digits;
    return transform.substr(0, digits) + "Shape" + transform.substr(digits);
}

MeshNodes makeMeshNodes(const MString& name, std::shared_ptr<MeshGeometry> geometry,
                        MStatus* status, std::string* error)
{
    // The name is checked before any node is made, so a bad name leaves the scene unchanged.
    if (!Graph::validName(name.asChar()))
        return fail(status, error, std::string("bad node name \"") + name.asChar() + "\"");
    MStatus s;
    MeshNodes nodes;
    nodes.transform = createTransform(name, MObject::kNullObj, MMatrix(), &s);
    // The shape is attempted only when the transform succeeded. Its name comes from the
    // transform's record, not from the requested name.
    if (s)
        nodes.shape = createNode("mesh", shapeName(nodeRecord(nodes.transform)->name).c_str(),
                                 nodes.transform, &s);
    if (!s) {
        // If the shape fails, the transform made just above is deleted so no empty transform is
        // left behind.
        if (!nodes.transform.isNull())
            deleteNode(nodes.transform);
        return fail(status, error, "could not make the mesh nodes");
    }
    NodeRecord& shape = *nodeRecord(nodes.shape);
    // The geometry is stored as MeshData on the shape's inMesh plug, and meshChanged then tells
    // the shape that its mesh has changed.
    locate(shape, builtins().inMesh, nullptr, true)
        .cell->setData(makeRef<MeshData>(std::move(geometry)));
    meshChanged(shape);
    if (status)
        *status = MStatus::kSuccess;
    return nodes;
}

// Copies the Maya arrays into std vectors. MeshGeometry::create checks them and returns null with
// error filled in when they are rejected.
std::shared_ptr<MeshGeometry> geometryFrom(const MPointArray& points, const MIntArray& counts,
                                           const MIntArray& connects, std::string& error)
{
    std::vector<Vec3> p(points.length());
    for (unsigned i = 0; i < points.length(); ++i)
        p[i] = toVec3(points[i]);
    std::vector<int> c(counts.length()), f(connects.length());
    for (unsigned i = 0; i < counts.length(); ++i)
        c[i] = counts[i];
    for (unsigned i = 0; i < connects.length(); ++i)
        f[i] = connects[i];
    return MeshGeometry::create(std::move(p), std::move(c), std::move(f), error);
}

} // namespace

MeshNodes createMesh(const MString& name, const MPointArray& points, const MIntArray& counts,
                     const MIntArray& connects, MStatus* status, std::string* error)
{
    std::string message;
    auto geometry = geometryFrom(points, counts, connects, message);
    if (!geometry)
        return fail(status, error, message);
    return makeMeshNodes(name, std::move(geometry), status, error);
}

MeshNodes createMesh(const MString& name, const MPointArray& points, const MIntArray& counts,
                     const MIntArray& connects, const MFloatArray& u, const MFloatArray& v,
                     const MIntArray& uvIds, MStatus* status, std::string* error)
{
    std::string message;
    auto geometry = geometryFrom(points, counts, connects, message);
    // The UVs are set only on geometry that is valid.
    if (geometry) {
        std::vector<float> uu(u.length()), vv(v.length());
        std::vector<int> ids(uvIds.length());
        for (unsigned i = 0; i < u.length(); ++i)
            uu[i] = u[i];
        for (unsigned i = 0; i < v.length(); ++i)
            vv[i] = v[i];
        for (unsigned i = 0; i < uvIds.length(); ++i)
            ids[i] = uvIds[i];
        // Dropping the geometry when setUVs fails sends the UV error through the same failure path
        // as a topology error.
        if (!geometry->setUVs(std::move(uu), std::move(vv), std::move(ids), message))
            geometry.reset();
    }
    if (!geometry)
        return fail(status, error, message);
    return makeMeshNodes(name, std::move(geometry), status, error);
}

MeshNodes polyPlane(const PlaneOptions& o, MStatus* status, std::string* error)
{
    std::string message;
    // Each primitive builder reports bad options by returning null with a message, which is passed
    // through fail.
    auto geometry = makePlane(o.width, o.height, o.subdivisionsX, o.subdivisionsY, message);
    if (!geometry)
        return fail(status, error, message);
    return makeMeshNodes(o.name, std::move(geometry), status, error);
}

MeshNodes polyCylinder(const CylinderOptions& o, MStatus* status, std::string* error)
{
    std::string message;
    auto geometry =
        makeCylinder(o.radius, o.height, o.subdivisionsAxis, o.subdivisionsHeight, message);
    if (!geometry)
        return fail(status, error, message);
    return makeMeshNodes(o.name, std::move(geometry), status, error);
}

MeshNodes polySphere(const SphereOptions& o, MStatus* status, std::string* error)
{
    std::string message;
    auto geometry = makeSphere(o.radius, o.subdivisionsAxis, o.subdivisionsHeight, message);
    if (!geometry)
        return fail(status, error, message);
    return makeMeshNodes(o.name, std::move(geometry), status, error);
}

MPointArray meshPoints(const MObject& shape, MStatus* status)
{
    MPointArray points;
    // The MFnMesh constructor sets the status. When the shape is not a mesh, the function set
    // holds a null object and an empty array is returned.
    MFnMesh fn(shape, status);
    if (!fn.object().isNull())
        fn.getPoints(points);
    return points;
}

} // namespace host
