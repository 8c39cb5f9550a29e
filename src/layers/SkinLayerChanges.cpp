/*
 * Implements the undoable edits of a mesh's skin layer tree, its colour display and its layer data
 * node as change objects that share one pattern: execute checks the layer against the change's
 * manager, records the old state and applies the edit through redo, and undo puts the old state
 * back. Moves, adds and removals call setParent inside a FlattenerSuspendScope, so the parents
 * involved are remixed in one pass. A parent that gains its first child turns into the buffer of
 * its children's mix. ChildlessLayerWeights keeps that parent's own weights, and
 * SkinClusterOwnWeights keeps the skin cluster's own weights for the root, so undo can restore
 * both. The display and data-node changes hold an MDGModifier that undo takes back and redo
 * replays. The factories at the end only fill in fields, so the manager must be set on a change
 * before it runs.
 */
#include "layers/SkinLayerChanges.h"

#include "core/StatusException.h"
#include "core/utils.h"
#include "layers/LayerNodeTypes.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/flattener.h"

#include <maya/MDagPathArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPxCommand.h>
#include <maya/MStatus.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace SkinLayerChanges {

namespace {

// Throws kInvalidParameter unless mayBeCurrent holds; a null layer passes.
void checkMayBeCurrent(const SkinLayerManager& manager, const SkinLayer* layer)
{
    if (!mayBeCurrent(manager, layer))
        throwStatusException("the layer is not in the layer tree and can't become the current layer",
                             MStatus::kInvalidParameter);
}

void setCurrentLayerInTree(SkinLayerManager& manager, SkinLayer* layer)
{
    // Checked on every call, so a redo or undo refuses a layer that has left the tree since the
    // change was executed.
    checkMayBeCurrent(manager, layer);
    manager.setCurrentLayer(layer);
}

// Replays a modifier that undoIt took back; a failure leaves nothing of it applied.
void replay(MDGModifier& modifier, const char* message)
{
    const MStatus status = modifier.doIt();
    if (!status) {
        modifier.undoIt();
        throwStatusException(message, status);
    }
}

// to becomes a copy of from, or releases its values when from has none.
void copyList(SkinLayerWeightList& to, const SkinLayerWeightList& from)
{
    // An empty list has no last index (size - 1) to give copyFromRange, so it is released instead.
    if (from.getSize() == 0)
        to.release();
    else
        to.copyFromRange(from, 0, from.getSize() - 1);
}

// The logical "matrix" index of each of the skin cluster's influences, in the order of the
// function set's influence indices.
std::vector<unsigned> influenceIndices(const MFnSkinCluster& skinFn)
{
    MDagPathArray paths;
    skinFn.influenceObjects(paths);
    std::vector<unsigned> logical;
    // Position i is the physical index that setWeights expects, and the value is the logical
    // index; for example, influences on logical indices 0, 3 and 5 give {0, 3, 5}.
    for (unsigned i = 0; i < paths.length(); ++i)
        logical.push_back(skinFn.indexForInfluenceObject(paths[i]));
    return logical;
}

// setParent refuses the same, but only after a change may have touched a paint target.
void checkNoCycle(const SkinLayer* layer, const SkinLayer* newParent)
{
    // A null newParent (a detach) passes; for example, moving A under its grandchild C fails
    // because C->hasParent(A) holds.
    if (newParent && (newParent == layer || newParent->hasParent(layer)))
        throwStatusException("Can't create circular dependency", MStatus::kInvalidParameter);
}

} // namespace

bool mayBeCurrent(const SkinLayerManager& manager, const SkinLayer* layer)
{
    // A null layer (no current layer) is allowed; otherwise the layer must be the root or have the
    // root among its ancestors, so a detached layer, or any layer of a detached subtree, is
    // refused.
    return !layer || layer == manager.getRootLayer() || layer->hasParent(manager.getRootLayer());
}

// ---- base

SkinLayerChange::~SkinLayerChange() = default;

SkinLayerManager& SkinLayerChange::requireManager() const
{
    if (!manager)
        throwStatusException("no skin layer manager for this change", MStatus::kFailure);
    return *manager;
}

void SkinLayerChange::requireLayer(const SkinLayer* layer) const
{
    const SkinLayerManager& owner = requireManager();
    // Compares manager identity, so a layer that belongs to another mesh's manager is refused.
    if (!layer || &layer->getManager() != &owner)
        throwStatusException("the layer does not belong to the mesh's layers", MStatus::kInvalidParameter);
}

void SkinLayerChange::requireMovableLayer(const SkinLayer* layer) const
{
    requireLayer(layer);
    // requireLayer has already thrown when manager is null, so dereferencing it here is fine.
    if (layer == manager->getRootLayer())
        throwStatusException("the root layer can't be moved or removed", MStatus::kInvalidParameter);
}

// ---- ChildlessLayerWeights

void ChildlessLayerWeights::capture(SkinLayer& target)
{
    // Reset first, so an early return leaves layer null and restore does nothing.
    layer = nullptr;
    weights.clear();
    rootDqWeights.release();
    // A layer with children already holds their mix, so it has no own weights to keep.
    if (!target.getChildren().empty())
        return;
    layer = &target;
    if (target.weights.getNumVerts() != 0)
        weights.copyFromRange(target.weights, 0, target.weights.getNumVerts() - 1);
    // Only the root's blend weights are kept, because the root's are the sum of its leaves' once
    // it has children.
    if (&target == target.getManager().getRootLayer())
        copyList(rootDqWeights, target.dqWeights);
}

void ChildlessLayerWeights::restore()
{
    // Acts only once the layer is childless again; while it has children, the next mix would
    // overwrite whatever is written here.
    if (!layer || !layer->getChildren().empty())
        return;
    // The copy takes the captured column mapping, so columns the children brought in go away.
    if (weights.getNumVerts() == 0)
        layer->weights.clear();
    else
        layer->weights.copyFromRange(weights, 0, weights.getNumVerts() - 1);
    // A root that never summed blend weights has none again, so no later pass writes its zeros.
    if (layer == layer->getManager().getRootLayer())
        copyList(layer->dqWeights, rootDqWeights);
    // Reported as a whole-layer change of both weights and blend weights, so the restored values
    // are mixed upwards.
    layer->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ);
}

// ---- SkinClusterOwnWeights

void SkinClusterOwnWeights::capture(SkinLayerManager& owner, const SkinLayer& parent)
{
    captured = false;
    influences.clear();
    weights.clear();
    blendWeights.clear();
    vertexCount = 0;
    // Captures only the root while it is still childless and a skin cluster exists; in every other
    // case captured stays false and restore does nothing.
    if (&parent != owner.getRootLayer() || !parent.getChildren().empty() || !owner.hasSkinCluster())
        return;

    MFnSkinCluster skinFn(owner.getSkinCluster());
    MDagPath meshPath;
    owner.getOutputMeshPath(meshPath);
    // The weights come back vertex-major, influenceCount values per vertex.
    const MObject everyVertex = Utils::completeVertexComponent(owner.getMeshVertCount());
    unsigned influenceCount = 0;
    CHECK_STATUS("could not read the skin cluster's weights",
                 skinFn.getWeights(meshPath, everyVertex, weights, influenceCount));
    CHECK_STATUS("could not read the skin cluster's blend weights",
                 skinFn.getBlendWeights(meshPath, everyVertex, blendWeights));
    influences = influenceIndices(skinFn);
    // The column index list must match the row width; otherwise restore would read the wrong
    // columns.
    if (influences.size() != influenceCount)
        throwStatusException("the skin cluster's influences could not be listed", MStatus::kFailure);
    // Restore works with the vertex count at capture time, not with the mesh's current count.
    vertexCount = owner.getMeshVertCount();
    captured = true;
}

void SkinClusterOwnWeights::restore(SkinLayerManager& owner)
{
    // Writes back only when the root has no children again.
    if (!captured || !owner.getRootLayer()->getChildren().empty() || !owner.hasSkinCluster())
        return;

    MFnSkinCluster skinFn(owner.getSkinCluster());
    MDagPath meshPath;
    owner.getOutputMeshPath(meshPath);
    // Captured column of each influence the skin cluster has now; an influence that was not
    // captured keeps its weights, a captured one that is gone is skipped.
    const std::vector<unsigned> current = influenceIndices(skinFn);
    MIntArray physical;
    std::vector<unsigned> columns;
    // For example, with captured {0, 3, 5} and {3, 7} now, logical 3 gives physical 0 and captured
    // column 1, while logical 7 is skipped and keeps its current weights.
    for (unsigned j = 0; j < current.size(); ++j) {
        const auto found = std::find(influences.begin(), influences.end(), current[j]);
        if (found != influences.end()) {
            physical.append(static_cast<int>(j));
            columns.push_back(static_cast<unsigned>(found - influences.begin()));
        }
    }
    // The row width of the captured weights.
    const unsigned stride = static_cast<unsigned>(influences.size());
    MDoubleArray values(vertexCount * static_cast<unsigned>(columns.size()));
    // Vertex-major values with one entry per kept column, in the same order as physical.
    for (unsigned v = 0, out = 0; v < vertexCount; ++v)
        for (unsigned column : columns)
            values[out++] = weights[v * stride + column];

    const MObject everyVertex = Utils::completeVertexComponent(vertexCount);
    // setWeights is skipped when no captured influence is left; the blend weights are written back
    // in every case.
    if (!columns.empty())
        CHECK_STATUS("could not write the skin cluster's own weights back",
                     skinFn.setWeights(meshPath, everyVertex, physical, values, false));
    CHECK_STATUS("could not write the skin cluster's own blend weights back",
                 skinFn.setBlendWeights(meshPath, everyVertex, blendWeights));
}

// ---- AddLayer

void AddLayer::execute()
{
    SkinLayerManager& owner = requireManager();
    // A null parent throws here.
    requireLayer(parent);
    // Only an undoable run captures the skin cluster's weights.
    if (undoable)
        skinClusterWeights.capture(owner, *parent);
    // Creating the layer, filling it and attaching it are mixed in one pass.
    Flattener::FlattenerSuspendScope suspend(owner.getFlattener());
    // Read before the layer is created and attached.
    const bool firstLayer = owner.getRootLayer()->getChildren().empty();
    layer = owner.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    // The skin cluster's weights captured for undo are the ones the layer starts with.
    if (!forceEmpty && firstLayer)
        layer->initializeFromSkinCluster(skinClusterWeights.capturedWeights(),
                                         skinClusterWeights.capturedBlendWeights());
    layer->setName(name);
    // Captured before redo attaches the layer, while the parent still holds its own weights.
    parentWeights.capture(*parent);
    redo();
    // The command's result is the new layer's ID.
    MPxCommand::setResult(layer->getID());
}

void AddLayer::redo()
{
    Flattener::FlattenerSuspendScope suspend(manager->getFlattener());
    // Every redo appends the layer as the parent's last child.
    layer->setParent(parent, SkinLayer::LAYER_POSITION_LAST);
}

void AddLayer::undo()
{
    {
        Flattener::FlattenerSuspendScope suspend(manager->getFlattener());
        layer->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
        // Must follow the detach, because restore acts only on a parent that is childless again.
        parentWeights.restore();
        // The detached layer's table into the parent's cells would outlive the parent's buffer.
        layer->weights.invalidateParentMapping();
    }
    // Runs after the suspend scope has closed and acts only when the root is childless again.
    skinClusterWeights.restore(*manager);
}

// ---- RemoveLayer

void RemoveLayer::execute()
{
    requireMovableLayer(layer);
    oldParent = layer->getParent();
    // oldIndex is read only for a layer that has a parent.
    if (oldParent)
        oldIndex = layer->getIndex();
    Flattener::FlattenerSuspendScope suspend(manager->getFlattener());
    detach();
    // Captured after the detach, so only a parent that the removal left childless is recorded, and
    // redo puts back its weights.
    if (oldParent && undoable)
        oldParentWeights.capture(*oldParent);
}

void RemoveLayer::redo()
{
    Flattener::FlattenerSuspendScope suspend(manager->getFlattener());
    detach();
    oldParentWeights.restore();
}

void RemoveLayer::detach()
{
    // Detaching clears the current layer when it leaves the tree with this one.
    layer->setParent(nullptr, oldIndex);
    // Called after each detach, because setParent may have cleared the manager's current layer.
    manager->findDefaultCurrentLayer();
}

void RemoveLayer::undo()
{
    // A single setParent remixes both parents, so no suspend scope is opened.
    layer->setParent(oldParent, oldIndex);
    manager->findDefaultCurrentLayer();
}

// ---- ChangeLayerParent

ChangeLayerParent::ChangeLayerParent(SkinLayer& layer, SkinLayer& newParent)
    : newParent(&newParent), layer(&layer), paintTargetChange(newParent, SkinLayer::PAINT_TARGET_MASK)
{
}

void ChangeLayerParent::execute()
{
    // Every check runs before any state changes, so a refused move leaves everything as it was.
    requireMovableLayer(layer);
    requireLayer(newParent);
    checkNoCycle(layer, newParent);
    oldParent = layer->getParent();
    oldIndex = layer->getIndex();
    if (undoable)
        skinClusterWeights.capture(*manager, *newParent);
    // The embedded paint-target change has no manager of its own, and its execute needs one.
    paintTargetChange.manager = manager;
    // The new parent's paint target becomes its mask before it turns into a group, because a
    // group's influence columns are overwritten by the mix while its mask is its own.
    paintTargetChange.execute();
    // Captured before the move, while the new parent still holds its own weights.
    newParentWeights.capture(*newParent);
    Flattener::FlattenerSuspendScope suspend(manager->getFlattener());
    move();
    // Recorded only when the move left a different parent behind; a childless one is then restored
    // by redo.
    if (oldParent && oldParent != newParent && undoable)
        oldParentWeights.capture(*oldParent);
}

void ChangeLayerParent::redo()
{
    Flattener::FlattenerSuspendScope suspend(manager->getFlattener());
    move();
    oldParentWeights.restore();
}

void ChangeLayerParent::move()
{
    // setParent clears the current layer when it leaves the tree.
    layer->setParent(newParent, SkinLayer::LAYER_POSITION_LAST);
    // Sets the new parent's paint target to the mask again on redo.
    paintTargetChange.redo();
}

void ChangeLayerParent::undo()
{
    // Checked first, so a refused undo leaves the paint target as it was.
    checkNoCycle(layer, oldParent);
    {
        // One pass for the move and the new parent's own weights.
        Flattener::FlattenerSuspendScope suspend(manager->getFlattener());
        paintTargetChange.undo();
        layer->setParent(oldParent, oldIndex);
        // After the move back, so restore finds the new parent childless again.
        newParentWeights.restore();
        layer->weights.invalidateParentMapping();
    }
    skinClusterWeights.restore(*manager);
}

// ---- ChangeLayerIndex

ChangeLayerIndex::ChangeLayerIndex(SkinLayer& layer, int index)
    : oldIndex(SkinLayer::LAYER_POSITION_UNDEFINED), layer(&layer), newIndex(index)
{
}

void ChangeLayerIndex::execute()
{
    requireMovableLayer(layer);
    if (const SkinLayer* parent = layer->getParent()) {
        oldIndex = layer->getIndex();
        const uint32_t last = static_cast<uint32_t>(parent->getChildren().size() - 1);
        // A negative index turns into a huge unsigned value and is clamped to the last slot; for
        // example, with 3 children, -1 and 7 both become 2. A layer without a parent keeps
        // newIndex unchanged, and oldIndex stays undefined.
        newIndex = static_cast<int>(std::min(static_cast<uint32_t>(newIndex), last));
    }
    redo();
}

void ChangeLayerIndex::redo()
{
    Flattener::FlattenerSuspendScope suspend(manager->getFlattener());
    // The layer keeps its parent and only changes position.
    layer->setParent(layer->getParent(), newIndex);
}

void ChangeLayerIndex::undo()
{
    Flattener::FlattenerSuspendScope suspend(manager->getFlattener());
    layer->setParent(layer->getParent(), oldIndex);
}

// ---- name, opacity, enabled

void ChangeLayerName::execute()
{
    requireLayer(layer);
    // The old value is read before redo applies the new one, so undo can restore it.
    oldName = layer->getName();
    redo();
}

void ChangeLayerName::redo()
{
    layer->setName(newName);
}

void ChangeLayerName::undo()
{
    layer->setName(oldName);
}

void ChangeOpacity::execute()
{
    requireLayer(layer);
    // No range check here; getVertexOpacity clamps the opacity when it is used.
    oldOpacity = layer->getOpacity();
    redo();
}

void ChangeOpacity::redo()
{
    layer->setOpacity(newOpacity);
}

void ChangeOpacity::undo()
{
    layer->setOpacity(oldOpacity);
}

void ChangeEnabled::execute()
{
    requireLayer(layer);
    oldEnabled = layer->isEnabled();
    redo();
}

void ChangeEnabled::redo()
{
    layer->setEnabled(newEnabled);
}

void ChangeEnabled::undo()
{
    layer->setEnabled(oldEnabled);
}

// ---- ChangeCurrentLayer

ChangeCurrentLayer::ChangeCurrentLayer(SkinLayer* newLayer) : newLayer(newLayer) {}

void ChangeCurrentLayer::execute()
{
    SkinLayerManager& owner = requireManager();
    // A null newLayer means no current layer and skips the ownership check.
    if (newLayer)
        requireLayer(newLayer);
    checkMayBeCurrent(owner, newLayer);
    oldLayer = owner.getCurrentLayer();
    redo();
}

void ChangeCurrentLayer::redo()
{
    // setCurrentLayerInTree checks the layer against the tree again on every redo and undo.
    setCurrentLayerInTree(*manager, newLayer);
}

void ChangeCurrentLayer::undo()
{
    setCurrentLayerInTree(*manager, oldLayer);
}

// ---- ChangeCurrentInfluence

ChangeCurrentInfluence::ChangeCurrentInfluence(SkinLayer& layer, int target) : layer(&layer), newTarget(target) {}

void ChangeCurrentInfluence::execute()
{
    requireLayer(layer);
    oldTarget = layer->getCurrPaintTarget();
    redo();
}

void ChangeCurrentInfluence::redo()
{
    // Stored unvalidated; the display is recoloured and nothing is remixed.
    layer->setCurrPaintTarget(newTarget);
}

void ChangeCurrentInfluence::undo()
{
    layer->setCurrPaintTarget(oldTarget);
}

// ---- colour display

void AddDisplay::execute()
{
    MObject node = requireManager().insertDisplayNode(modifier);
    // A null node means that nothing was inserted, so no command result is set.
    if (!node.isNull())
        MPxCommand::setResult(MFnDependencyNode(node).name());
}

void AddDisplay::redo()
{
    replay(modifier, "the color display node could not be inserted again");
}

void AddDisplay::undo()
{
    modifier.undoIt();
}

void RemoveDisplay::execute()
{
    // The live handles are recorded before deletion, so that redo and undo can update the static
    // list.
    for (const MObjectHandle& node : SkinLayerManager::autoDisplayNodes)
        if (node.isValid())
            removedNodes.push_back(node);
    SkinLayerManager::deleteDisplayNodes(modifier);
}

void RemoveDisplay::redo()
{
    replay(modifier, "the color display nodes could not be deleted again");
    std::vector<MObjectHandle>& inserted = SkinLayerManager::autoDisplayNodes;
    for (const MObjectHandle& node : removedNodes)
        inserted.erase(std::remove(inserted.begin(), inserted.end(), node), inserted.end());
}

void RemoveDisplay::undo()
{
    modifier.undoIt();
    // The nodes are back; a later removal must find them again.
    std::vector<MObjectHandle>& inserted = SkinLayerManager::autoDisplayNodes;
    for (const MObjectHandle& node : removedNodes)
        if (std::find(inserted.begin(), inserted.end(), node) == inserted.end())
            inserted.push_back(node);
}

// ---- AttachData

AttachData::AttachData(const MDagPath& path) : path(path) {}

void AttachData::execute()
{
    MObject skinCluster = SkinLayerManager::findManagerAttachPoint(path);
    // Without an attach point, nothing is created; redo and undo then work on an empty modifier.
    if (skinCluster.isNull())
        return;

    MStatus status;
    MObject node = modifier.createNode(SkinLayerManagerHolder::NODEID, &status);
    if (!status)
        throwStatusException("", status);
    // Until doIt succeeds nothing is in the scene; afterwards a failure takes everything back.
    auto check = [this](const char* message, const MStatus& result) {
        if (!result) {
            modifier.undoIt();
            throwStatusException(message, result);
        }
    };
    const MFnDependencyNode skinClusterFn(skinCluster);
    check("could not name the layer data node",
          modifier.renameNode(node, MString("VarnwickData_") + skinClusterFn.name()));
    const MObject message = skinClusterFn.attribute("message", &status);
    check("the skin cluster has no message attribute", status);
    // The skin cluster's message plug feeds the holder's skin cluster attribute.
    check("could not connect the layer data node to the skin cluster",
          modifier.connect(skinCluster, message, node, SkinLayerManagerHolder::attrSkinCluster));
    // The operations queued above only take effect in this call.
    check("could not create the layer data node", modifier.doIt());
}

void AttachData::redo()
{
    replay(modifier, "the layer data node could not be created again");
}

void AttachData::undo()
{
    modifier.undoIt();
}

// ---- mixing settings

SetMaxInfluencesPerVert::SetMaxInfluencesPerVert(unsigned limit) : newLimit(limit) {}

void SetMaxInfluencesPerVert::execute()
{
    // The new limit is not validated here.
    oldLimit = requireManager().getInfluenceLimitPerVert();
    redo();
}

void SetMaxInfluencesPerVert::redo()
{
    manager->setInfluenceLimitPerVert(newLimit);
}

void SetMaxInfluencesPerVert::undo()
{
    manager->setInfluenceLimitPerVert(oldLimit);
}

SetPruneFilterValue::SetPruneFilterValue(double threshold) : newThreshold(threshold) {}

void SetPruneFilterValue::execute()
{
    // The new threshold is not validated here.
    oldThreshold = requireManager().getPruneWeightsFilterThreshold();
    redo();
}

void SetPruneFilterValue::redo()
{
    manager->setPruneWeightsFilterThreshold(newThreshold);
}

void SetPruneFilterValue::undo()
{
    manager->setPruneWeightsFilterThreshold(oldThreshold);
}

// ---- factories

boost::shared_ptr<AddLayer> addLayer(const MString& name, SkinLayer* parent, bool forceEmpty)
{
    // Factories only set fields; the manager is assigned later, and requireManager fails until it
    // is.
    auto change = boost::make_shared<AddLayer>();
    change->name = name;
    change->parent = parent;
    change->forceEmpty = forceEmpty;
    return change;
}

boost::shared_ptr<RemoveLayer> removeLayer(SkinLayer* layer)
{
    auto change = boost::make_shared<RemoveLayer>();
    change->layer = layer;
    return change;
}

boost::shared_ptr<ChangeCurrentInfluence> changeCurrentInfluence(SkinLayer& layer, int target)
{
    return boost::make_shared<ChangeCurrentInfluence>(layer, target);
}

boost::shared_ptr<ChangeLayerParent> changeLayerParent(SkinLayer& layer, SkinLayer& newParent)
{
    return boost::make_shared<ChangeLayerParent>(layer, newParent);
}

boost::shared_ptr<ChangeLayerIndex> changeLayerIndex(SkinLayer& layer, int index)
{
    return boost::make_shared<ChangeLayerIndex>(layer, index);
}

boost::shared_ptr<ChangeLayerName> changeLayerName(SkinLayer* layer, const MString& name)
{
    auto change = boost::make_shared<ChangeLayerName>();
    change->layer = layer;
    change->newName = name;
    return change;
}

boost::shared_ptr<ChangeOpacity> changeOpacity(SkinLayer* layer, double opacity)
{
    auto change = boost::make_shared<ChangeOpacity>();
    change->layer = layer;
    change->newOpacity = opacity;
    return change;
}

boost::shared_ptr<ChangeEnabled> changeEnabled(SkinLayer* layer, bool enabled)
{
    auto change = boost::make_shared<ChangeEnabled>();
    change->layer = layer;
    change->newEnabled = enabled;
    return change;
}

boost::shared_ptr<ChangeCurrentLayer> changeCurrentLayer(SkinLayer* layer)
{
    return boost::make_shared<ChangeCurrentLayer>(layer);
}

boost::shared_ptr<AddDisplay> addDisplay()
{
    return boost::make_shared<AddDisplay>();
}

boost::shared_ptr<RemoveDisplay> removeDisplay()
{
    return boost::make_shared<RemoveDisplay>();
}

boost::shared_ptr<AttachData> attachData(const MDagPath& path)
{
    return boost::make_shared<AttachData>(path);
}

boost::shared_ptr<SetMaxInfluencesPerVert> setMaxInfluencesPerVert(unsigned limit)
{
    return boost::make_shared<SetMaxInfluencesPerVert>(limit);
}

boost::shared_ptr<SetPruneFilterValue> setPruneFilterValue(double threshold)
{
    return boost::make_shared<SetPruneFilterValue>(threshold);
}

} // namespace SkinLayerChanges
