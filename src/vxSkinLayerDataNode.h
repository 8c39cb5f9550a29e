#pragma once
// The dependency node that keeps one skinned mesh's layers in the scene. It owns the mesh's layer
// manager for its whole life and is fed by its skin cluster's "message" plug; everything that needs a
// mesh's layers reaches them through getManager.

#include <maya/MPxNode.h>
#include <maya/MTypeId.h>

#include <boost/shared_ptr.hpp>

class SkinLayerManager;

class vxSkinLayerDataNode : public MPxNode {
public:
    static const MTypeId NODEID;

    vxSkinLayerDataNode();

    // The node's manager once it is bound to its skin cluster, else null.
    SkinLayerManager* getManager();

private:
    boost::shared_ptr<SkinLayerManager> manager;
};
