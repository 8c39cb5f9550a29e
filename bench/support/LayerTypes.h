#pragma once
// The plug-in's layer types for a benchmark's stand-in plug-in (host::loadPlugin): the layer data
// value and the layer data node, and the colour display node where a benchmark shows colours; a
// data node attached to a skin cluster, as -lda attaches one; and a layer holding every influence.

#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "nodes/SkinLayerData.h"
#include "nodes/vxLayerColorDisplayNode.h"
#include "nodes/vxSkinLayerDataNode.h"

#include <host/Scene.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MFnPlugin.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

#include <cstddef>

// Registers the data value, then (withDisplayNode) the colour display node, then the data node, as
// the plug-in does; stops at the first failure.
inline MStatus registerLayerTypes(MObject object, bool withDisplayNode)
{
    MFnPlugin plugin(object);
    MStatus status = plugin.registerData(SkinLayerData::typeName, SkinLayerData::id, SkinLayerData::creator);
    if (status && withDisplayNode)
        status = plugin.registerNode(vxLayerColorDisplayNode::NODENAME, vxLayerColorDisplayNode::NODEID,
                                     vxLayerColorDisplayNode::creator, vxLayerColorDisplayNode::initialize);
    if (status)
        status = plugin.registerNode(vxSkinLayerDataNode::NODENAME, vxSkinLayerDataNode::NODEID,
                                     vxSkinLayerDataNode::creator, vxSkinLayerDataNode::initialize);
    return status;
}

// The data node, then the data value (registered without the display node).
inline MStatus deregisterLayerTypes(MObject object)
{
    MFnPlugin plugin(object);
    plugin.deregisterNode(vxSkinLayerDataNode::NODEID);
    return plugin.deregisterData(SkinLayerData::id);
}

// A data node named as -lda names it, connected to the skin cluster's "message"; its manager.
inline SkinLayerManager& attachLayerData(MObject skinCluster)
{
    MObject node = host::createNode(vxSkinLayerDataNode::NODENAME, "VarnwickData_skinCluster1");
    host::connect(MFnDependencyNode(skinCluster).findPlug("message"), MFnDependencyNode(node).findPlug("skinCluster"));
    return *static_cast<vxSkinLayerDataNode*>(MFnDependencyNode(node).userNode())->getManager();
}

// A new top layer of vertices rows weighting each of influences columns: cell c (row-major) holds
// ((c + shift) % influences + 1) / (1 + 2 + ... + influences), so that every row sums to 1.
inline SkinLayer& addFullLayer(SkinLayerManager& manager, std::size_t vertices, unsigned influences, unsigned shift)
{
    SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    layer->setParent(manager.getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
    layer->weights.resize(static_cast<unsigned>(vertices), influences, false);
    for (unsigned i = 0; i < influences; ++i)
        layer->weights.addInfluenceMapping(i);
    double* cells = layer->weights.getVertWeights();
    for (std::size_t c = 0; c < vertices * influences; ++c)
        cells[c] = double((c + shift) % influences + 1) / (influences * (influences + 1) / 2.0);
    return *layer;
}
