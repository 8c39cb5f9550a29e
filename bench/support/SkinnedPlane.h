#pragma once
// The skinned plane most benchmarks work on: side x side vertices bound to a chain of joints along X,
// every vertex weighted by every joint alike.

#include <host/Geometry.h>
#include <host/Skinning.h>

#include <maya/MObject.h>
#include <maya/MPoint.h>
#include <maya/MString.h>

#include <cstddef>
#include <vector>

struct SkinnedPlane {
    host::MeshNodes plane;
    std::vector<MObject> joints;
    MObject skinCluster;
};

// In the current scene: a plane of side x side vertices and influences joints "joint1", "joint2", ...
// in a chain from x = -1, spacing apart, bound with a weight of 1 / influences for every vertex and
// joint.
inline SkinnedPlane skinnedPlane(unsigned side, unsigned influences, double spacing)
{
    SkinnedPlane skinned;
    host::PlaneOptions options;
    options.subdivisionsX = static_cast<int>(side - 1);
    options.subdivisionsY = static_cast<int>(side - 1);
    skinned.plane = host::polyPlane(options);
    MObject parent;
    for (unsigned i = 0; i < influences; ++i) {
        MString name = "joint";
        name += i + 1;
        parent = host::createJointAt(name, parent, MPoint(-1.0 + i * spacing, 0, 0));
        skinned.joints.push_back(parent);
    }
    const std::vector<double> weights(std::size_t(side) * side * influences, 1.0 / influences);
    skinned.skinCluster = host::bindSkin(skinned.plane.shape, skinned.joints, weights);
    return skinned;
}
