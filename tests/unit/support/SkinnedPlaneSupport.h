#pragma once
// A skinned plane for the tests of units that read the host's skin cluster: a new scene with a
// plane of (subdivisionsX + 1) x (subdivisionsY + 1) vertices bound to joints along X.

#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MPoint.h>

#include <vector>

struct SkinnedPlaneScene {
    host::MeshNodes plane;
    std::vector<MObject> joints;
    MObject skinCluster;
};

// Joints at x = -1, 0, 1, ... (jointCount of them, each a child of the one before), bound with the
// default weights, or with the given ones (vertex-major, jointCount per vertex).
inline SkinnedPlaneScene makeSkinnedPlane(int subdivisionsX, int subdivisionsY, unsigned jointCount,
                                          const std::vector<double>& weights = {})
{
    host::newScene();
    SkinnedPlaneScene scene;
    host::PlaneOptions options;
    options.subdivisionsX = subdivisionsX;
    options.subdivisionsY = subdivisionsY;
    scene.plane = host::polyPlane(options);
    MObject parent;
    for (unsigned i = 0; i < jointCount; ++i) {
        MString name = "joint";
        name += i + 1;
        parent = host::createJointAt(name, parent, MPoint(-1.0 + i, 0, 0));
        scene.joints.push_back(parent);
    }
    scene.skinCluster = weights.empty() ? host::bindSkin(scene.plane.shape, scene.joints)
                                        : host::bindSkin(scene.plane.shape, scene.joints, weights);
    return scene;
}
