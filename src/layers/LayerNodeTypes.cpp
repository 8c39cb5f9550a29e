/*
 * Storage for the static type ids and attribute handles that the node classes' initialize
 * functions fill in.
 */
#include "layers/LayerNodeTypes.h"

const MTypeId SkinLayerManagerHolder::NODEID(0x115A82);
MObject SkinLayerManagerHolder::attrSkinCluster;

const MTypeId LayerColorDisplayNodeType::NODEID(0x115A80);
MObject LayerColorDisplayNodeType::attrInMesh;
MObject LayerColorDisplayNodeType::attrOutMesh;
MObject LayerColorDisplayNodeType::attrInfluenceColors;
MObject LayerColorDisplayNodeType::attrInEvalTrigger;
