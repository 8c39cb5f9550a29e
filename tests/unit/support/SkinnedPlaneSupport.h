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

// A second plane "pPlane2" in the scene, on the same points as the first when it has the same
// subdivisions, bound to the scene's joints with the given weights (vertex-major).
inline SkinnedPlaneScene addSecondPlane(const SkinnedPlaneScene& scene, int subdivisionsX, int subdivisionsY,
                                        const std::vector<double>& weights)
{
    SkinnedPlaneScene second;
    host::PlaneOptions options;
    options.name = "pPlane2";
    options.subdivisionsX = subdivisionsX;
    options.subdivisionsY = subdivisionsY;
    second.plane = host::polyPlane(options);
    second.joints = scene.joints;
    second.skinCluster = host::bindSkin(second.plane.shape, scene.joints, weights);
    return second;
}
