#pragma once
// The dependency node that keeps one skinned mesh's layers in the scene. It owns the mesh's layer
// manager for its whole life (its "layerData" values share it) and is fed by its skin cluster's
// "message" plug; everything that needs a mesh's layers reaches them through getManager, which binds
// the manager on first use and then decodes layers that a loaded scene stored.

#include <maya/MDGContext.h>
#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

#include "layers/LayerNodeTypes.h"

#include <boost/shared_ptr.hpp>

class SkinLayerManager;

// NODEID and attrSkinCluster come from SkinLayerManagerHolder.
class vxSkinLayerDataNode : public MPxNode, public SkinLayerManagerHolder {
public:
    static const char* const NODENAME;
    static MObject attrData;

    static void* creator();
    static MStatus initialize();

    vxSkinLayerDataNode();
    ~vxSkinLayerDataNode() override;

    void postConstructor() override;
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
    void copyInternalData(MPxNode* source) override;
    // "layerData" is internal: once the node is bound, a value set from outside (a script's setAttr)
    // is refused with an error and the node keeps its own, so that a save always writes the layers
    // the commands show. Before binding a value is stored as usual, to be decoded when the node binds.
    bool setInternalValueInContext(const MPlug& plug, const MDataHandle& handle, MDGContext& context) override;

    // The node's manager once it is bound to its skin cluster, else null. Binds on the first call
    // that finds exactly one connected skin cluster deforming exactly one mesh.
    SkinLayerManager* getManager() override;
    // getManager with a share of its ownership (null while unbound).
    boost::shared_ptr<SkinLayerManager> getManagerShared() override;
    // Makes the value in "layerData" refer to this node's manager, decoding bytes it still holds.
    void updateLayerData();

    // How a warning names the layer data of node (one of this type): "MESH in NODE" for the one
    // mesh that its skin cluster deforms, else the node's name. Binds nothing.
    static MString describe(const MObject& node);

private:
    boost::shared_ptr<SkinLayerManager> manager;
};
