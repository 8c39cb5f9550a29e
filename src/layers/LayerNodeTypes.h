#pragma once
// What the layer system knows of the plug-in's two node types, so that it needs none of their
// classes: their type ids, the attributes it connects or sets, and the data node as a holder of its
// mesh's manager. The node classes derive from these (vxSkinLayerDataNode::NODEID and the like name
// the same objects); the attributes are null until the nodes' initialize functions create them.

#include <maya/MObject.h>
#include <maya/MTypeId.h>

#include <boost/shared_ptr.hpp>

class SkinLayerManager;

// The layer data node: fed by its skin cluster's "message" plug, it owns its mesh's manager.
class SkinLayerManagerHolder {
public:
    static const MTypeId NODEID;
    static MObject attrSkinCluster; // "skinCluster", the message input from the skin cluster

    virtual ~SkinLayerManagerHolder() = default;
    // The holder's manager once it is bound to its skin cluster, else null.
    virtual SkinLayerManager* getManager() = 0;
    // getManager with a share of its ownership (null while unbound).
    virtual boost::shared_ptr<SkinLayerManager> getManagerShared() = 0;
};

// The colour display node: spliced between a skin cluster's output and the mesh shape.
class LayerColorDisplayNodeType {
public:
    static const MTypeId NODEID;
    static MObject attrInMesh;          // "inMesh", the mesh from the skin cluster
    static MObject attrOutMesh;         // "outMesh", the coloured mesh for the shape
    static MObject attrInfluenceColors; // "influenceColors", a colour per logical influence index
    static MObject attrInEvalTrigger;   // "inEvalTrigger", bumped to make the node recolour
};
