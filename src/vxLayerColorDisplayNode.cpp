/*
 * Defines the display node's registered name and type id, and the static attribute handles every
 * instance shares; the handles are default-constructed MObjects, so they stay null until assigned.
 */
#include "vxLayerColorDisplayNode.h"

const MString vxLayerColorDisplayNode::NODENAME = "vxSkinLayerDisplay";
const MTypeId vxLayerColorDisplayNode::NODEID(0x115A80);

MObject vxLayerColorDisplayNode::attrInMesh;
MObject vxLayerColorDisplayNode::attrPreSkinClusterMesh;
MObject vxLayerColorDisplayNode::attrOutMesh;
MObject vxLayerColorDisplayNode::attrInfluenceColors;
MObject vxLayerColorDisplayNode::attrInEvalTrigger;
MObject vxLayerColorDisplayNode::attrBindPreMatrix;
MObject vxLayerColorDisplayNode::attrInfluenceMatrix;
MObject vxLayerColorDisplayNode::attrInfluenceWeightsMode;
