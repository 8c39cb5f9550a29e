#pragma once
// The plug-in's node types for unit tests that create, find or delete layer nodes: the layer data
// node and its data type registered as a plug-in registers them, and the colour display node as a
// stand-in type with its declared attributes (the layer system only finds, connects, signals and
// deletes it).

#include "nodes/SkinLayerData.h"
#include "nodes/vxLayerColorDisplayNode.h"
#include "nodes/vxSkinLayerDataNode.h"

#include <host/NodeTypes.h>
#include <host/Plugins.h>

#include <maya/MFnData.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnPlugin.h>
#include <maya/MFnTypedAttribute.h>

#include <gtest/gtest.h>

namespace layerNodeTypes {

inline MStatus initialize(MObject object)
{
    MFnPlugin plugin(object);
    MStatus status = plugin.registerData(SkinLayerData::typeName, SkinLayerData::id, SkinLayerData::creator);
    if (!status)
        return status;
    return plugin.registerNode(vxSkinLayerDataNode::NODENAME, vxSkinLayerDataNode::NODEID,
                               vxSkinLayerDataNode::creator, vxSkinLayerDataNode::initialize);
}

inline MStatus uninitialize(MObject object)
{
    MFnPlugin plugin(object);
    plugin.deregisterNode(vxSkinLayerDataNode::NODEID);
    return plugin.deregisterData(SkinLayerData::id);
}

} // namespace layerNodeTypes

// Loads the layer data types once per test program (as the plug-in "layerDataTypes").
inline void loadLayerDataTypes()
{
    if (!host::isPluginLoaded("layerDataTypes")) {
        ASSERT_TRUE(host::loadPlugin("layerDataTypes", layerNodeTypes::initialize, layerNodeTypes::uninitialize));
    }
}

inline bool& displayNodeTypeDefined()
{
    static bool defined = false;
    return defined;
}

inline void defineDisplayNodeType()
{
    bool& defined = displayNodeTypeDefined();
    if (defined)
        return;
    MFnTypedAttribute typed;
    MFnNumericAttribute numeric;
    vxLayerColorDisplayNode::attrInMesh = typed.create("inMesh", "im", MFnData::kMesh);
    vxLayerColorDisplayNode::attrOutMesh = typed.create("outMesh", "om", MFnData::kMesh);
    vxLayerColorDisplayNode::attrInfluenceColors = numeric.createColor("influenceColors", "ic");
    numeric.setArray(true);
    vxLayerColorDisplayNode::attrInEvalTrigger = numeric.create("inEvalTrigger", "iet", MFnNumericData::kInt, 0);
    ASSERT_TRUE(host::defineNodeType(vxLayerColorDisplayNode::NODENAME, vxLayerColorDisplayNode::NODEID,
                                     {vxLayerColorDisplayNode::attrInMesh, vxLayerColorDisplayNode::attrOutMesh,
                                      vxLayerColorDisplayNode::attrInfluenceColors,
                                      vxLayerColorDisplayNode::attrInEvalTrigger},
                                     {{vxLayerColorDisplayNode::attrInMesh, vxLayerColorDisplayNode::attrOutMesh}}));
    defined = true;
}

// For tests of what happens without the type; defineDisplayNodeType registers it again, with new
// attributes. Fails while nodes of the type exist.
inline void undefineDisplayNodeType()
{
    ASSERT_TRUE(host::undefineNodeType(vxLayerColorDisplayNode::NODEID));
    displayNodeTypeDefined() = false;
}
