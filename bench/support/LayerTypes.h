#pragma once
// The plug-in's layer types for a benchmark's stand-in plug-in (host::loadPlugin): the layer data
// value and the layer data node, and the colour display node where a benchmark shows colours; and
// a data node attached to a skin cluster, as -lda attaches one.

#include "nodes/SkinLayerData.h"
#include "nodes/vxLayerColorDisplayNode.h"
#include "nodes/vxSkinLayerDataNode.h"

#include <host/Scene.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MFnPlugin.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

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
