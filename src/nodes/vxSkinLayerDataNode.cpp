/*
 * Keeps one skinned mesh's layer manager in a dependency node and exposes it through the internal
 * "layerData" value. The constructor creates the manager, and postConstructor stores a first value
 * that shares it. After a copy or on binding, updateLayerData points whatever value the attribute
 * holds at this node and its manager. getManager binds lazily: it finds the skin cluster connected
 * to "skinCluster" and the one mesh it deforms, hands both to the manager, then refreshes the
 * value. Once the node is bound, setInternalValueInContext refuses values set from outside.
 */
#include "nodes/vxSkinLayerDataNode.h"

#include "core/StatusException.h"
#include "layers/SkinLayerManager.h"
#include "nodes/SkinLayerData.h"

#include <maya/MDagPath.h>
#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFn.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MGlobal.h>
#include <maya/MObjectArray.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPxData.h>
#include <maya/MString.h>

const char* const vxSkinLayerDataNode::NODENAME = "vxSkinLayerData";
MObject vxSkinLayerDataNode::attrData;

void* vxSkinLayerDataNode::creator()
{
    return new vxSkinLayerDataNode();
}

MStatus vxSkinLayerDataNode::initialize()
{
    try {
        MStatus status;
        MFnTypedAttribute typed;
        // Storable so the layers are saved with the scene, not connectable so no other node can
        // feed it, and internal so every set passes through setInternalValueInContext.
        attrData = typed.create("layerData", "ld", SkinLayerData::id, MObject::kNullObj, &status);
        CHECK_STATUS("problem adding data attribute to node", status);
        typed.setStorable(true);
        typed.setConnectable(false);
        typed.setInternal(true);
        CHECK_STATUS("problem adding data attribute to node", addAttribute(attrData));

        MFnMessageAttribute message;
        // Fed by the skin cluster's message plug; findSkinnedMesh follows this connection to find
        // what to bind.
        attrSkinCluster = message.create("skinCluster", "sc", &status);
        CHECK_STATUS("problem adding skin cluster attribute to node", status);
        message.setConnectable(true);
        CHECK_STATUS("problem adding skin cluster attribute to node", addAttribute(attrSkinCluster));
    } catch (const StatusException& error) {
        return error.getStatus();
    }
    return MStatus::kSuccess;
}

// The manager exists from construction on but stays unbound until getManager finds its skin
// cluster.
vxSkinLayerDataNode::vxSkinLayerDataNode() : manager(new SkinLayerManager) {}

vxSkinLayerDataNode::~vxSkinLayerDataNode() = default;

namespace {

// Wraps manager in a new SkinLayerData value tagged with node; if the data object cannot be
// reached, the empty value is returned as it is.
MObject newValue(const boost::shared_ptr<SkinLayerManager>& manager, const MObject& node)
{
    MFnPluginData fn;
    MObject object = fn.create(SkinLayerData::id);
    if (SkinLayerData* value = static_cast<SkinLayerData*>(fn.data())) {
        value->setNode(node);
        value->setValue(manager);
    }
    return object;
}

// The skin cluster connected to the node's "skinCluster" plug and the one mesh it deforms; false
// unless there is exactly one of each. A failed host call throws StatusException.
bool findSkinnedMesh(const MObject& node, MObject& skinCluster, MObject& mesh)
{
    MStatus status;
    MPlug plug(node, vxSkinLayerDataNode::attrSkinCluster);
    MPlugArray sources;
    // Only connections into this plug count (destination true, source false).
    plug.connectedTo(sources, true, false, &status);
    CHECK_STATUS("could not get connections from skin cluster", status);
    if (sources.length() != 1)
        return false;
    skinCluster = sources[0].node();
    if (!skinCluster.hasFn(MFn::kSkinClusterFilter))
        return false;

    MFnSkinCluster skinFn(skinCluster);
    MObjectArray outputs;
    CHECK_STATUS("get input geometry failed", skinFn.getOutputGeometry(outputs));
    if (outputs.length() != 1 || !outputs[0].hasFn(MFn::kMesh))
        return false;
    mesh = outputs[0];
    return true;
}

} // namespace

void vxSkinLayerDataNode::postConstructor()
{
    // forceCache gives the node's own data block outside compute.
    MDataBlock block = forceCache();
    MObject value = newValue(manager, thisMObject());
    // Keeps the node alive when its skin cluster or other connections are removed, since it holds
    // the layers.
    setExistWithoutInConnections(true);
    setExistWithoutOutConnections(true);
    block.outputValue(attrData).set(value);
}

MStatus vxSkinLayerDataNode::compute(const MPlug& plug, MDataBlock& block)
{
    // Nothing is derived here: the value lives in the internal attribute, so the plug is only
    // marked clean.
    block.setClean(plug);
    return MStatus::kSuccess;
}

void vxSkinLayerDataNode::copyInternalData(MPxNode*)
{
    // The copied value still refers to the source node and its manager; this points it at the new
    // node and the new node's own manager.
    updateLayerData();
}

bool vxSkinLayerDataNode::setInternalValueInContext(const MPlug& plug, const MDataHandle& handle,
                                                    MDGContext& context)
{
    if (plug.attribute() != attrData)
        return MPxNode::setInternalValueInContext(plug, handle, context);
    MPxData* data = handle.asPluginData();
    if (!manager->hasSkinCluster()) {
        // Stored as it comes (a scene being read): a save before the node binds names the node.
        if (data && data->typeId() == SkinLayerData::id)
            static_cast<SkinLayerData*>(data)->setNode(thisMObject());
        return MPxNode::setInternalValueInContext(plug, handle, context);
    }
    // A value of the node's own manager (an undo putting it back) changes nothing.
    if (data && data->typeId() == SkinLayerData::id &&
        static_cast<const SkinLayerData*>(data)->getValue() == manager)
        return false;
    MGlobal::displayError(MString("Varnwick: ") + plug.name() +
                          " cannot be set once the node holds the layers of its mesh; it keeps them, and "
                          "vxSkinLayer changes them");
    // Returning true tells Maya the value was handled, so Maya stores nothing and the node keeps
    // its own value. The false above lets Maya store a value that shares this manager anyway.
    return true;
}

void vxSkinLayerDataNode::updateLayerData()
{
    MDataBlock block = forceCache();
    MStatus status;
    MDataHandle handle = block.inputValue(attrData, &status);
    // An existing SkinLayerData object is updated in place rather than replaced; any other
    // content, or a failed read, gets a fresh value.
    if (status) {
        MPxData* data = handle.asPluginData();
        if (data && data->typeId() == SkinLayerData::id) {
            static_cast<SkinLayerData*>(data)->setNode(thisMObject());
            static_cast<SkinLayerData*>(data)->setValue(manager);
            return;
        }
    }
    MObject value = newValue(manager, thisMObject());
    block.outputValue(attrData).set(value);
}

SkinLayerManager* vxSkinLayerDataNode::getManager()
{
    if (manager->hasSkinCluster())
        return manager.get();

    MObject skinCluster;
    MObject mesh;
    // When the connection or the mesh does not fit, the node stays unbound and null is returned; a
    // failed host call throws StatusException out of here.
    if (!findSkinnedMesh(thisMObject(), skinCluster, mesh))
        return nullptr;
    manager->setTargetMesh(mesh);
    manager->setSkinCluster(skinCluster);
    // Runs after both setters, so the value is updated against a manager that already has its mesh
    // and skin cluster.
    updateLayerData();
    return manager.get();
}

boost::shared_ptr<SkinLayerManager> vxSkinLayerDataNode::getManagerShared()
{
    // Goes through getManager so that a first call binds; what comes back shares ownership of the
    // node's own manager.
    if (!getManager())
        return nullptr;
    return manager;
}

MString vxSkinLayerDataNode::describe(const MObject& node)
{
    const MString name = MFnDependencyNode(node).name();
    // A failed lookup, whether it throws or returns false, falls back to the bare node name.
    try {
        MObject skinCluster;
        MObject mesh;
        MDagPath path;
        if (findSkinnedMesh(node, skinCluster, mesh) && MDagPath::getAPathTo(mesh, path))
            return path.partialPathName() + " in " + name;
    } catch (const StatusException&) {
    }
    return name;
}
