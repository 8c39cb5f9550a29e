/*
 * Finds, splices in, colours and removes the colour display node in the history of the manager's
 * target mesh, and switches display colours on selected meshes. insertDisplayNode reuses a node
 * found upstream. Otherwise it cuts the mesh from its first input, creates a node, wires the node
 * in between and fills its influence colours. Each inserted node is remembered in the shared
 * autoDisplayNodes list, which deleteDisplayNodes walks to unsplice and delete its nodes before
 * emptying the list. All graph edits go through the caller's MDGModifier and are run step by step.
 */
#include "layers/DisplayNodeWiring.h"

#include "core/StatusException.h"
#include "core/utils.h"
#include "layers/LayerNodeTypes.h"
#include "layers/SkinLayerManager.h"
#include "layers/SkinLayerPaintGlobals.h"

#include <maya/MDGModifier.h>
#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericData.h>
#include <maya/MGlobal.h>
#include <maya/MItDependencyGraph.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MSelectionList.h>
#include <maya/MStatus.h>

#include <vector>

// Shared by every manager: handles of all display nodes inserted on any mesh, kept until
// deleteDisplayNodes clears the list.
std::vector<MObjectHandle> SkinLayerManager::autoDisplayNodes;

// Influences with an object colour that the palette knows get their colour as an "influenceColors"
// element under their logical index.
void updateDisplayNodeColors(MObject& node, MObject skinCluster)
{
    MPlug colors(node, LayerColorDisplayNodeType::attrInfluenceColors);
    const MPlug matrix = MFnDependencyNode(skinCluster).findPlug("matrix");
    // Only connected matrix elements are walked, by physical position. Each colour goes under the
    // element's logical index, so gaps in the sparse array still keep each colour with its
    // influence.
    const unsigned connected = matrix.numConnectedElements();
    for (unsigned i = 0; i < connected; ++i) {
        const MPlug element = matrix.connectionByPhysicalIndex(i);
        MPlugArray sources;
        if (!element.connectedTo(sources, true, false))
            continue;
        // The first source node of the matrix element is taken as the influence.
        MFnDependencyNode influence(sources[0].node());
        if (!influence.findPlug("useObjectColor").asBool())
            continue;
        const int key = influence.findPlug("objectColor").asInt() + 24;
        const auto found = SkinLayerPaintGlobals::influencesColorPallete.find(key);
        if (found == SkinLayerPaintGlobals::influencesColorPallete.end())
            continue;
        MFnNumericData data;
        MObject value = data.create(MFnNumericData::k3Float);
        data.setData(found->second.r, found->second.g, found->second.b);
        colors.elementByLogicalIndex(element.logicalIndex()).setMObject(value);
    }
}

bool SkinLayerManager::detectDisplayNode(MObject& node) const
{
    MObject mesh = targetMesh;
    if (mesh.isNull())
        return false;
    MStatus status;
    // The walk goes breadth-first upstream from the mesh, so the nearest display node in its
    // history is the one returned.
    MItDependencyGraph walk(mesh, MFn::kDependencyNode, MItDependencyGraph::kUpstream,
                            MItDependencyGraph::kBreadthFirst, MItDependencyGraph::kNodeLevel, &status);
    if (!status)
        return false;
    for (; !walk.isDone(); walk.next()) {
        MObject current = walk.currentItem();
        if (MFnDependencyNode(current).typeId() == LayerColorDisplayNodeType::NODEID) {
            node = current;
            return true;
        }
    }
    return false;
}

MObject SkinLayerManager::insertDisplayNode(MDGModifier& modifier)
{
    MObject existing;
    if (detectDisplayNode(existing))
        return existing;
    if (!hasSkinCluster())
        return MObject::kNullObj;
    MStatus status;
    const MPlug meshInput = MFnDependencyNode(targetMesh).findPlug("inMesh", &status);
    if (!status || meshInput.isNull())
        return MObject::kNullObj;
    MPlugArray sources;
    if (!meshInput.connectedTo(sources, true, false))
        return MObject::kNullObj;
    // Only the first upstream source is kept, and the display node goes between it and the mesh's
    // inMesh.
    const MPlug source = sources[0];

    CHECK_STATUS("failed to disconnect", modifier.disconnect(source, meshInput));
    // Nothing has been created yet, so a failed disconnect gives a null object instead of
    // throwing.
    if (!modifier.doIt())
        return MObject::kNullObj;

    // From here on the mesh is cut off from its input: any failure puts it back before throwing.
    auto fail = [&](const char* message, MStatus) {
        modifier.undoIt();
        // undoIt reverts every step the modifier has run, the disconnect included. The status
        // passed in is ignored and kFailure is thrown.
        throwStatusException(message, MStatus::kFailure);
    };
    MObject node = modifier.createNode(LayerColorDisplayNodeType::NODEID, &status);
    if (!status)
        fail("node not created", status);
    if (!(status = modifier.doIt()))
        fail("modifier failed", status);
    // The node is recorded before the wiring, so a node whose wiring fails and is undone stays
    // listed. deleteDisplayNodes skips it by its invalid handle.
    autoDisplayNodes.push_back(MObjectHandle(node));

    const MPlug nodeInput(node, LayerColorDisplayNodeType::attrInMesh);
    const MPlug nodeOutput(node, LayerColorDisplayNodeType::attrOutMesh);
    if (nodeInput.isNull() || nodeOutput.isNull())
        fail("color display node has no mesh plugs", MStatus::kFailure);
    if (!(status = modifier.connect(source, nodeInput)))
        fail("color display in mesh plug not connected", status);
    if (!(status = modifier.connect(nodeOutput, meshInput)))
        fail("color display out mesh plug not connected", status);
    if (!(status = modifier.doIt()))
        fail("color display not connected to the mesh", status);

    // Colours are set straight on the node's plugs, outside the modifier.
    updateDisplayNodeColors(node, skinCluster);
    return node;
}

void SkinLayerManager::deleteDisplayNodes(MDGModifier& modifier)
{
    for (const MObjectHandle& handle : autoDisplayNodes) {
        // A node whose insertion was undone is alive but already deleted; deleting it again would
        // fail and stop the modifier before the nodes after it.
        if (!handle.isValid())
            continue;
        MObject node = handle.object();
        MPlug output(node, LayerColorDisplayNodeType::attrOutMesh);
        MObject mesh;
        if (Utils::findOutputMesh(output, mesh))
            Utils::enableDisplayColors(mesh, false, modifier); // undone with the deletion
        // What fed the node feeds what the node fed, so that the mesh keeps its skin cluster.
        MPlugArray sources, destinations;
        MPlug(node, LayerColorDisplayNodeType::attrInMesh).connectedTo(sources, true, false);
        output.connectedTo(destinations, false, true);
        modifier.deleteNode(node);
        // With no source nothing is reconnected, and with several only the first one feeds the
        // destinations.
        for (unsigned i = 0; sources.length() != 0 && i < destinations.length(); ++i)
            modifier.connect(sources[0], destinations[i]);
        // Each node's edits run before the next node's plugs are read.
        modifier.doIt();
    }
    autoDisplayNodes.clear();
}

void SkinLayerManager::displayColorOnSelection(bool on)
{
    MSelectionList selection;
    MGlobal::getActiveSelectionList(selection);
    for (unsigned i = 0; i < selection.length(); ++i) {
        MObject node;
        selection.getDependNode(i, node);
        if (!node.hasFn(MFn::kDagNode))
            continue;
        MDagPath path;
        if (!selection.getDagPath(i, path))
            continue;
        // A selected transform is followed down to its shape, so its mesh is found.
        Utils::saferExtendToShape(path);
        if (!path.hasFn(MFn::kMesh))
            continue;
        MObject mesh = path.node();
        // This call passes no modifier, unlike the one in deleteDisplayNodes.
        Utils::enableDisplayColors(mesh, on);
    }
}
