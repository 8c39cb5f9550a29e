/*
 * Implements the undoable edits of one skin layer's weights: setting one column or list,
 * snapshots, flood, turning transparency into the mask and back, mirroring, transfer onto another
 * manager, merging down and pruning. Each change class runs execute, undo and redo; execute checks
 * its input and throws a StatusException before its edit begins, then applies the edit, often by
 * calling redo. Most edits record the rows they touch in journals (change, weightsChange,
 * maskChange), and undo hands those journals to restoreWeights. After an edit, wholeLayerChanged
 * tells the layer which parts changed so that the mix can be rebuilt. The factories at the end
 * wrap each change in a shared pointer.
 */
#include "layers/SkinLayerWeightEdits.h"

#include "core/StatusException.h"
#include "core/utils.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/flattener.h"

#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace SkinLayerChanges {

namespace {

// Targets below the blend weights name nothing: no influence, no list.
void refuseUnknownTarget(int target)
{
    // Influence targets are 0 or above, and the mask and blend-weight targets lie below 0 with the
    // blend weights lowest, so anything under PAINT_TARGET_DQ is refused. PAINT_TARGET_UNDEFINED
    // is not refused here, so callers that need a target check for it themselves.
    if (target < SkinLayer::PAINT_TARGET_DQ)
        throwStatusException(("unrecognised paint target " + std::to_string(target) +
                              " (an influence index, -2 for the mask or -3 for the blend weights)")
                                 .c_str(),
                             MStatus::kFailure);
}

// The mask scales a leaf's blend weights in the mix as well as its influence weights.
unsigned maskChangeTypes(const SkinLayer& layer)
{
    // The blend change type is added only when the layer has a blend list, so a mask edit on a
    // layer without one asks only for the influence weights to be mixed again.
    return Flattener::CHANGE_TYPE_WEIGHTS | (layer.dqWeights.isInitialized() ? Flattener::CHANGE_TYPE_DQ : 0u);
}

unsigned lastVertex(const SkinLayerManager& manager)
{
    // The last index of a 0-based journal range: a mesh of 100 vertices gives the range 0 to 99.
    return manager.getMeshVertCount() - 1;
}

} // namespace

// Logical influence indices can be sparse. If the matrix array holds elements 0, 2 and 5, index 5
// is accepted and index 1 is refused.
bool skinClusterHasLogicalInfluence(MObject& skinCluster, int index)
{
    MStatus status;
    MFnSkinCluster skinFn(skinCluster, &status);
    CHECK_STATUS("Failed to initialize skincluster data while checking logical influence index", status);
    MPlug matrix = skinFn.findPlug("matrix", &status);
    CHECK_STATUS("Failed to initialize skincluster data while checking logical influence index", status);
    MIntArray indices;
    // Only the elements that exist in the array are listed, which is why a gap in the indices
    // reads as a missing influence.
    matrix.getExistingArrayAttributeIndices(indices);
    for (unsigned i = 0; i < indices.length(); ++i)
        if (indices[i] == index)
            return true;
    return false;
}

// ---- SetLayerWeights

SetLayerWeights::SetLayerWeights(SkinLayer& layer, const MDoubleArray& values, int target)
    : layer(&layer), values(values), target(target)
{
}

void SetLayerWeights::execute()
{
    requireLayer(layer);
    SkinLayerManager& owner = layer->getManager();
    if (target == SkinLayer::PAINT_TARGET_UNDEFINED)
        throwStatusException("no paint target to set weights for (an influence index, \"mask\" or \"dq\")",
                             MStatus::kInvalidParameter);
    refuseUnknownTarget(target);
    const unsigned count = owner.getMeshVertCount();
    // An empty array is accepted only for the mask or the blend weights. An influence column must
    // always get one value per vertex.
    if (values.length() == 0 && target >= 0)
        throwStatusException("Cannot unset weights for an influence", MStatus::kInvalidParameter);
    // A mesh of 500 vertices accepts 0 or 500 values. Anything else is refused.
    if (values.length() != 0 && values.length() != count)
        throwStatusException("Invalid vertex count", MStatus::kInvalidParameter);
    MObject skinCluster = owner.getSkinCluster();
    // The logical index is checked only when the manager has a skin cluster. Without one, any
    // index of 0 or above passes.
    if (target >= 0 && owner.hasSkinCluster() && !skinClusterHasLogicalInfluence(skinCluster, target))
        throwStatusException("Skin cluster does not have provided logical influence", MStatus::kInvalidParameter);
    layer->refuseOverwrittenByMix(target, "set the weights");
    // NaN is refused before the layer changes. Infinities pass this check and the clamp below
    // turns them into 0 or 1.
    for (unsigned v = 0; v < values.length(); ++v)
        if (std::isnan(values[v]))
            throwStatusException(("the weight of vertex " + std::to_string(v) + " is not a number").c_str(),
                                 MStatus::kInvalidParameter);
    InfluenceWeightsMap& weights = layer->weights;
    if (target >= 0 && weights.getNumVerts() != count) {
        // A layer without rows mixes as one of zeros: it gets those rows for the edit, and an undo
        // of the edit takes them away again rather than leave rows of zeros (so too a column).
        if (weights.getNumVerts() != 0)
            throwStatusException(("the layer has " + std::to_string(weights.getNumVerts()) +
                                  " weight rows where the mesh has " + std::to_string(count) + " vertices")
                                     .c_str(),
                                 MStatus::kInvalidParameter);
        // Rows count as added only when the layer had neither rows nor columns. Undo then clears
        // them instead of restoring a journal.
        addedRows = weights.getNumInfluences() == 0;
        weights.resize(count, weights.getNumInfluences(), true);
    }

    for (unsigned v = 0; v < values.length(); ++v)
        values[v] = std::min(std::max(values[v], 0.0), 1.0);

    // Worked out before apply maps the column. It records that this edit adds the influence's
    // mapping, so undo can remove that mapping again.
    mappedColumn = !addedRows && target >= 0 && !weights.hasLogicalInfluence(static_cast<unsigned>(target));
    // Only undoable edits keep a journal, and it covers every vertex. Added rows need no journal,
    // because undo clears them.
    if (undoable) {
        if (target == SkinLayer::PAINT_TARGET_MASK)
            change.initializeListRange(0, lastVertex(owner), layer->mask);
        else if (target == SkinLayer::PAINT_TARGET_DQ)
            change.initializeListRange(0, lastVertex(owner), layer->dqWeights);
        else if (!addedRows)
            change.initializeMapRange(0, lastVertex(owner), weights);
    }
    apply();
}

void SetLayerWeights::apply()
{
    // Each target writes its own list and reports only the change types that the list feeds into
    // the mix.
    if (target == SkinLayer::PAINT_TARGET_MASK) {
        layer->mask.setWeights(values);
        layer->wholeLayerChanged(maskChangeTypes(*layer));
    } else if (target == SkinLayer::PAINT_TARGET_DQ) {
        layer->dqWeights.setWeights(values);
        layer->wholeLayerChanged(Flattener::CHANGE_TYPE_DQ);
    } else if (target >= 0) {
        layer->weights.setLogicalInfluenceWeights(static_cast<unsigned>(target), values);
        layer->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
    }
}

void SetLayerWeights::undo()
{
    // The mapping added by apply is removed first, and then the journal puts the old rows back.
    if (!addedRows) {
        if (mappedColumn)
            layer->weights.removeLastInfluenceMapping(static_cast<unsigned>(target));
        layer->restoreWeights(change, nullptr);
        return;
    }
    // The rows existed only for this edit, so undo leaves the layer with no rows, as it was
    // before.
    layer->weights.clear();
    layer->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
}

void SetLayerWeights::redo()
{
    // The rows are rebuilt with no columns, as before the first apply, so that apply can map the
    // column again.
    if (addedRows)
        layer->weights.resize(layer->getManager().getMeshVertCount(), 0, false);
    apply();
}

// ---- CreateLayerWeightsSnapshot

void LayerWeightsSnapshot::populateFrom(SkinLayer& layer)
{
    // Only the first call captures a state. Later calls keep that first state.
    if (populated)
        return;
    layer.initializeWeightsChanges(&weights, &mask);
    // The blend list is journalled apart from the weights and the mask, over every vertex.
    dq.initializeListRange(0, lastVertex(layer.getManager()), layer.dqWeights);
    populated = true;
}

void LayerWeightsSnapshot::restore(SkinLayer& layer) const
{
    if (!populated)
        return;
    // Both restores run inside one suspend scope of the manager's flattener.
    Flattener::FlattenerSuspendScope suspend(layer.getManager().getFlattener());
    layer.restoreWeights(weights, &mask);
    layer.restoreWeights(dq, nullptr);
}

CreateLayerWeightsSnapshot::CreateLayerWeightsSnapshot(SkinLayer& layer) : layer(&layer) {}

void CreateLayerWeightsSnapshot::execute()
{
    requireLayer(layer);
    redo();
}

// On the first execute, before takes the current state and after holds nothing yet, so nothing
// changes. The first undo captures the edits made since then as after and restores before. Each
// later redo brings back after.
void CreateLayerWeightsSnapshot::redo()
{
    before.populateFrom(*layer);
    after.restore(*layer);
}

void CreateLayerWeightsSnapshot::undo()
{
    after.populateFrom(*layer);
    before.restore(*layer);
}

// ---- FloodWeights

FloodWeights::FloodWeights(SkinLayer& layer) : layer(&layer) {}

void FloodWeights::execute()
{
    requireLayer(layer);
    // The brush settings are read once at execute, so redo does not depend on what the globals
    // hold later.
    intensity = SkinLayerPaintGlobals::brushIntensity;
    paintMode = SkinLayerPaintGlobals::currentPaintMode;
    // Painting refuses these at its first vertex; here they are refused before the stroke starts.
    if (paintMode < SkinLayerPaintGlobals::pmReplace || paintMode > SkinLayerPaintGlobals::pmSharpen)
        throwStatusException(("cannot flood with paint operation " + std::to_string(paintMode)).c_str(),
                             MStatus::kInvalidParameter);
    if (!std::isfinite(intensity))
        throwStatusException(("cannot flood with intensity " + std::to_string(intensity)).c_str(),
                             MStatus::kInvalidParameter);
    const int target = layer->getCurrPaintTarget();
    refuseUnknownTarget(target);
    // Smoothing and sharpening without a target work on the influence weights; the other
    // operations do nothing without one.
    using namespace SkinLayerPaintGlobals;
    // Smoothing and sharpening still work without a target, so the influence weights they would
    // change are checked as target 0.
    const bool untargeted = paintMode == pmSmooth || paintMode == pmSharpen;
    if (target != SkinLayer::PAINT_TARGET_UNDEFINED)
        layer->refuseOverwrittenByMix(target, "flood the weights");
    else if (untargeted)
        layer->refuseOverwrittenByMix(0, "flood the weights");
    flood();
}

void FloodWeights::flood()
{
    SkinLayerManager& owner = layer->getManager();
    // The selection weight is set up before the stroke starts, because it scales each vertex's
    // paint value.
    owner.getSelectionWeight().init();
    owner.startPaintStroke();
    {
        Flattener::FlattenerSuspendScope suspend(owner.getFlattener());
        const auto mode = static_cast<SkinLayerPaintGlobals::PaintMode>(paintMode);
        // Painting a vertex without mirroring writes only its own row: the weights journal keeps one
        // copy of the rows in place of an entry per vertex.
        change.weightsChange.saveAllOnFirstSave(owner.getMeshVertCount());
        // Each vertex is painted once with mirroring off, at the stored intensity and a factor of
        // 1.0, and is recorded in change.
        for (unsigned v = 0; v < owner.getMeshVertCount(); ++v)
            layer->setPaintValue(mode, false, intensity, 1.0, v, change);
    }
    // The stroke ends only after the suspend scope has closed.
    owner.endPaintStroke();
}

// The journal, not a second flood: the selection that scales a flood may have changed since.
void FloodWeights::redo()
{
    change.redo(*layer);
}

void FloodWeights::undo()
{
    change.undo(*layer);
}

// ---- TransparencyToMask, MaskToTransparency

void MaskTransparencyChange::undo() { layer->restoreWeights(maskChange, &weightsChange); }

void TransparencyToMask::execute()
{
    requireLayer(layer);
    layer->refuseOverwrittenByMix(0, "turn the transparency into the mask");
    redo();
}

void TransparencyToMask::redo()
{
    // The transparency goes into the mask first, recorded in maskChange, and then the weights are
    // flooded back to opaque, recorded in weightsChange. MaskTransparencyChange::undo restores
    // both journals.
    layer->transparencyToMask(&maskChange);
    layer->floodToTransparency(&weightsChange);
    layer->wholeLayerChanged(maskChangeTypes(*layer));
}

void MaskToTransparency::execute()
{
    requireLayer(layer);
    // The mask would be released and its product with the weights overwritten by the next mix.
    if (layer->mask.isInitialized())
        layer->refuseOverwrittenByMix(0, "turn the mask into transparency");
    redo();
}

void MaskToTransparency::redo()
{
    // Both journals are filled in a single call. Undo restores them through the shared
    // MaskTransparencyChange::undo.
    layer->maskToTransparency(&weightsChange, &maskChange);
    layer->wholeLayerChanged(maskChangeTypes(*layer));
}

// ---- MirrorLayer

MirrorLayer::MirrorLayer(SkinLayer& layer) : layer(&layer), setup(layer) {}

void MirrorLayer::execute()
{
    requireLayer(layer);
    SkinLayerManager& owner = layer->getManager();
    // A last stroke on the positive side turns the mirror around, so the painted side is copied
    // onto the other.
    if (setup.guessDirection)
        setup.invert = owner.getPaintStrokeInfo().getLastSide() > 0.0;
    if (!owner.isInfluenceMirrorMapValid())
        throwStatusException("failed to mirror (mirror configuration is invalid)", MStatus::kInvalidParameter);
    // Each part is refused only when it would be mirrored. The blend weights are checked only when
    // the layer has a blend list.
    if (setup.mirrorLayerWeights)
        layer->refuseOverwrittenByMix(0, "mirror the weights");
    if (setup.mirrorLayerDq && layer->dqWeights.isInitialized())
        layer->refuseOverwrittenByMix(SkinLayer::PAINT_TARGET_DQ, "mirror the blend weights");
    layer->mirrorWeights(setup);
}

void MirrorLayer::undo()
{
    // The setup keeps its own journal. The whole mesh is redrawn afterwards because mirroring can
    // touch every vertex.
    setup.undo();
    layer->getManager().getDisplayUpdater().updateWholeMesh();
}

void MirrorLayer::redo()
{
    setup.redo();
    layer->getManager().getDisplayUpdater().updateWholeMesh();
}

// ---- TransferWeightsChange

void TransferWeightsChange::execute()
{
    SkinLayerManager& source = requireManager();
    if (!targetManager)
        throwStatusException("no second mesh to transfer the layers onto", MStatus::kFailure);
    // The skin cluster's weights are captured only for undoable transfers. The root's weights are
    // captured every time, because undo restores them.
    if (undoable)
        targetSkinClusterWeights.capture(*targetManager, *targetManager->getRootLayer());
    targetRootWeights.capture(*targetManager->getRootLayer());
    // If this throws, the layers created so far are already detached and removed from
    // createdLayers, and the change has no layers to undo.
    targetManager->transferWeights(source, influencesMapping, createdLayers, transferMode);
}

void TransferWeightsChange::undo()
{
    {
        SkinLayer* root = targetManager->getRootLayer();
        Flattener::FlattenerSuspendScope suspend(targetManager->getFlattener());
        // Detaching a top-level layer takes its subtree with it. Nested layers keep their parents.
        for (SkinLayer* created : createdLayers)
            if (created->getParent() == root)
                created->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
        // Clears the current layer when it may no longer be current after the layers were
        // detached.
        if (!mayBeCurrent(*targetManager, targetManager->getCurrentLayer()))
            targetManager->setCurrentLayer(nullptr);
        targetRootWeights.restore();
        // The detached layers' tables into the root's cells would outlive the root's buffer.
        for (SkinLayer* created : createdLayers)
            if (!created->getParent())
                created->weights.invalidateParentMapping();
    }
    // Runs after the suspend scope has closed.
    targetSkinClusterWeights.restore(*targetManager);
}

void TransferWeightsChange::redo()
{
    SkinLayer* root = targetManager->getRootLayer();
    Flattener::FlattenerSuspendScope suspend(targetManager->getFlattener());
    // Only the detached top-level layers have no parent. createdLayers lists each layer before its
    // children, so reattaching them as last children brings back their first order.
    for (SkinLayer* created : createdLayers)
        if (!created->getParent())
            created->setParent(root, SkinLayer::LAYER_POSITION_LAST);
}

// ---- MergeLayerChange

MergeLayerChange::MergeLayerChange(SkinLayer& layer) : layer(&layer) {}

void MergeLayerChange::execute()
{
    // The remover gets the layer, the manager and the undo setting before it runs. The weights are
    // merged first, so the layer's data is taken in before the layer is removed.
    requireMovableLayer(layer);
    remover.layer = layer;
    remover.manager = manager;
    remover.undoable = undoable;
    merge();
    remover.execute();
}

void MergeLayerChange::redo()
{
    merge();
    remover.redo();
}

void MergeLayerChange::merge()
{
    // The sibling below (when the layer is not the first child) takes the layer's weights.
    const int index = layer->getIndex();
    // A layer at index 0 has no sibling below it, so the children check is skipped.
    if (index > 0) {
        const SkinLayer& below = *layer->getParent()->getChildren()[static_cast<unsigned>(index - 1)];
        // A sibling below with children holds the mix of those children. Weights merged into it
        // would be overwritten.
        if (!below.getChildren().empty())
            throwStatusException(("cannot merge layer " + shownText(layer->getName()) +
                                  " down onto layer " + shownText(below.getName()) +
                                  ": a layer with children holds the mix of its children")
                                     .c_str(),
                                 MStatus::kInvalidParameter);
    }
    layer->mergeDown(change);
}

void MergeLayerChange::undo()
{
    Flattener::FlattenerSuspendScope suspend(manager->getFlattener());
    // The layer is put back first, then its weights are restored from the merge journal, all
    // inside one suspend scope.
    remover.undo();
    layer->restoreWeights(change, nullptr);
}

// ---- PruneWeightsChange

PruneWeightsChange::PruneWeightsChange(SkinLayer& layer) : layer(&layer) {}

void PruneWeightsChange::execute()
{
    requireLayer(layer);
    if (pruneWeights)
        layer->refuseOverwrittenByMix(0, "prune the weights");
    redo();
}

void PruneWeightsChange::redo()
{
    // The journals are filled again on every redo, just before pruning, so undo restores the rows
    // as they were before the last prune.
    layer->initializeWeightsChanges(&weightsChange, &maskChange);
    if (pruneWeights)
        layer->weights.pruneWeights(threshold);
    if (pruneMask && layer->mask.isInitialized())
        layer->mask.pruneWeights(threshold);
    // Only the mix is told about the change. Which rows were pruned depends on threshold and on
    // the two switches.
    layer->wholeLayerChanged(maskChangeTypes(*layer));
}

void PruneWeightsChange::undo()
{
    layer->restoreWeights(weightsChange, &maskChange);
}

// ---- factories

boost::shared_ptr<SetLayerWeights> setLayerWeights(SkinLayer& layer, const MDoubleArray& values, int target)
{
    return boost::make_shared<SetLayerWeights>(layer, values, target);
}

boost::shared_ptr<CreateLayerWeightsSnapshot> createLayerWeightsSnapshot(SkinLayer& layer)
{
    return boost::make_shared<CreateLayerWeightsSnapshot>(layer);
}

boost::shared_ptr<FloodWeights> floodWeights(SkinLayer& layer)
{
    return boost::make_shared<FloodWeights>(layer);
}

boost::shared_ptr<TransparencyToMask> transparencyToMask(SkinLayer& layer)
{
    return boost::make_shared<TransparencyToMask>(layer);
}

boost::shared_ptr<MaskToTransparency> maskToTransparency(SkinLayer& layer)
{
    return boost::make_shared<MaskToTransparency>(layer);
}

boost::shared_ptr<MirrorLayer> mirrorLayer(SkinLayer& layer)
{
    return boost::make_shared<MirrorLayer>(layer);
}

boost::shared_ptr<TransferWeightsChange> transferWeights(const boost::shared_ptr<SkinLayerManager>& targetManager,
                                                         const std::map<unsigned, unsigned>& influencesMapping,
                                                         VertexTransferAssociationType transferMode)
{
    // The change is given no source layer. At execute, requireManager supplies the manager the
    // layers are copied from.
    auto change = boost::make_shared<TransferWeightsChange>();
    change->targetManager = targetManager;
    change->influencesMapping = influencesMapping;
    change->transferMode = transferMode;
    return change;
}

boost::shared_ptr<MergeLayerChange> mergeLayer(SkinLayer& layer)
{
    return boost::make_shared<MergeLayerChange>(layer);
}

boost::shared_ptr<PruneWeightsChange> pruneWeights(SkinLayer& layer, double threshold, bool weights, bool mask)
{
    // The switches choose what gets pruned. A mask prune also needs the layer to have a mask, and
    // only a weights prune is checked against the mix.
    auto change = boost::make_shared<PruneWeightsChange>(layer);
    change->threshold = threshold;
    change->pruneWeights = weights;
    change->pruneMask = mask;
    return change;
}

} // namespace SkinLayerChanges
