/*
 * Each data node builds its own layer manager when constructed; getManager hands that manager out
 * only once it reports a skin cluster, else null.
 */
#include "vxSkinLayerDataNode.h"

#include "SkinLayerManager.h"

const MTypeId vxSkinLayerDataNode::NODEID(0x115A82);

vxSkinLayerDataNode::vxSkinLayerDataNode() : manager(new SkinLayerManager) {}

SkinLayerManager* vxSkinLayerDataNode::getManager()
{
    return manager->hasSkinCluster() ? manager.get() : nullptr;
}
