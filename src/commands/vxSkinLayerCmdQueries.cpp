// Query mode of the layer command: the query flags are tested in a fixed order and the first one
// given answers through the command result; later query flags are not looked at. A query changes
// no layer data, setting or selection, and the command keeps nothing for the undo queue.

#include "commands/vxSkinLayerCmd.h"

#include "core/StatusException.h"
#include "core/WeightTransferAssociation.h"
#include "layers/ReferenceMeshHolder.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>
#include <maya/MPxCommand.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>

using namespace SkinLayerCmd;

namespace {

// Decimal digits of an integer, written as the host writes numbers.
void toMString(int value, MString& text) { text.set(static_cast<double>(value)); }

// Picks the one field that setInfluenceListResult hands back; the other two arrays are still
// filled on every call and then dropped.
enum class InfluenceField { INDEXES, PATHS, PIVOTS };

// One field of each of the skin cluster's influences, in its order, as the result: logical indices,
// full paths, or x, y, z of the bind positions. Empty without a skin cluster.
void setInfluenceListResult(SkinLayerManager& manager, InfluenceField field)
{
    // The association is filled afresh on each query, and only each influence's logicalIndex, path
    // and pivot are read from it. The pivot array takes three doubles per influence, so two
    // influences give six values in x, y, z, x, y, z order.
    WeightTransferAssociation association;
    manager.populateWTA(association);
    MIntArray indexes;
    MStringArray paths;
    MDoubleArray pivots;
    for (const auto& influence : association.influences) {
        indexes.append(static_cast<int>(influence->logicalIndex));
        paths.append(influence->path);
        pivots.append(influence->pivot.x);
        pivots.append(influence->pivot.y);
        pivots.append(influence->pivot.z);
    }
    switch (field) {
    case InfluenceField::INDEXES:
        MPxCommand::setResult(indexes);
        break;
    case InfluenceField::PATHS:
        MPxCommand::setResult(paths);
        break;
    case InfluenceField::PIVOTS:
        MPxCommand::setResult(pivots);
        break;
    }
}

// The values of one paint target of a layer, one per vertex; empty when the layer holds none.
void getPaintTargetValues(const SkinLayer& layer, int target, MDoubleArray& values)
{
    // Mask and dual-quaternion targets are tested first because their codes are negative (-2 and
    // -3). The target >= 0 guard keeps any other negative code, such as -1, from being cast to a
    // huge unsigned index. An influence the layer does not hold leaves values empty rather than
    // failing.
    if (target == SkinLayer::PAINT_TARGET_MASK) {
        layer.mask.getWeights(values);
    } else if (target == SkinLayer::PAINT_TARGET_DQ) {
        layer.dqWeights.getWeights(values);
    } else if (target >= 0 && layer.weights.hasLogicalInfluence(static_cast<unsigned>(target))) {
        layer.weights.getLogicalInfluenceWeights(static_cast<unsigned>(target), values);
    }
}

} // namespace

// Each branch returns once it has set its result, so this order decides which flag answers when
// several are given; for example "-ll" with "-cl" lists the layers. The require and argument
// helpers throw StatusException, which ends the query early.
MStatus vxSkinLayerCmd::handleQuery()
{
    if (flag(FlagNames::LISTLAYERS)) {
        requireManager();
        MStringArray layers;
        manager->listLayers(layers);
        setResult(layers);
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::LISTLAYERINFLUENCES)) {
        requireManager();
        const SkinLayer* layer = getOptionalLayer();
        // Only a layer without children lists influences; a missing layer or a layer with children
        // ends with an empty result and success.
        if (!layer || !layer->getChildren().empty())
            return MStatus::kSuccess;
        MDagPathArray paths;
        MIntArray indexes;
        layer->listInfluences(paths, indexes, flag(FlagNames::ACTIVEINFLUENCES));
        // The result holds two strings per influence, a name and then its index. For example,
        // indexes 0 and 3 give [name0, "0", name1, "3"]. A missing path becomes an empty string so
        // that the pairs stay aligned.
        for (unsigned i = 0; i < indexes.length(); ++i) {
            appendToResult(i < paths.length() ? paths[i].partialPathName() : MString());
            MString index;
            toMString(indexes[i], index);
            appendToResult(index);
        }
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::INFLUENCE_INDEXES)) {
        requireManager();
        setInfluenceListResult(*manager, InfluenceField::INDEXES);
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::PAINTTARGETPATH)) {
        requireManager();
        const SkinLayer* layer = getOptionalLayer();
        // Only an influence target has a path. Mask, dual-quaternion or undefined targets leave
        // the result unset, and an influence without a valid path gives an empty string.
        if (layer && layer->currTargetIsInfluence()) {
            MDagPath influence;
            manager->getInfluencePath(layer->getCurrPaintTarget(), influence);
            setResult(influence.isValid() ? influence.fullPathName() : MString());
        }
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::INFLUENCE_PATHS)) {
        requireManager();
        setInfluenceListResult(*manager, InfluenceField::PATHS);
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::INFLUENCE_PIVOTS)) {
        requireManager();
        setInfluenceListResult(*manager, InfluenceField::PIVOTS);
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::LAYERDATAATTACH)) {
        // No requireManager here, so this query answers false instead of failing when no manager
        // was found.
        setResult(static_cast<bool>(manager));
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::CURRLAYER)) {
        requireManager();
        const SkinLayer* current = manager->getCurrentLayer();
        // With no current layer the answer is UNDEFINED_LAYER_ID, not an error.
        setResult(current ? current->getID() : SkinLayerManager::UNDEFINED_LAYER_ID);
        return MStatus::kSuccess;
    }
    // This query needs both a manager and "-pt". When either is missing, the test falls through to
    // the later flags, where "-pt" alone is taken as the current-target query.
    if (flag(FlagNames::VERTEXWEIGHTS) && manager && flag(FlagNames::PAINTTARGET)) {
        const SkinLayer* layer = requireLayer();
        // An unknown target word is refused by getPaintTarget. An integer naming no influence of
        // the layer gives an empty array.
        const int target = getPaintTarget(*argData, FlagNames::PAINTTARGET);
        MDoubleArray values;
        getPaintTargetValues(*layer, target, values);
        setResult(values);
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::HAS_PAINT_TARGET)) {
        requireManager();
        // Without "-pt" there is no target to ask about; the refusal is the one of a bad target.
        if (!flag(FlagNames::PAINTTARGET))
            throwStatusException("no paint target specified", MStatus::kFailure);
        // The target is read before the layer is required, so a bad target word is reported ahead
        // of a missing layer.
        const int target = getPaintTarget(*argData, FlagNames::PAINTTARGET);
        const SkinLayer* layer = requireLayer();
        // Influence and mask targets always answer true. Only the dual-quaternion target is
        // limited: it is paintable on a layer without children, and only while the manager is in
        // dual-quaternion blend mode.
        bool paintable = true;
        if (target == SkinLayer::PAINT_TARGET_DQ)
            paintable = layer->getChildren().empty() && manager->isDqBlendMode();
        setResult(paintable);
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::PAINTTARGET)) {
        requireManager();
        const SkinLayer* layer = getOptionalLayer();
        // A missing layer, or one with no defined target, leaves the result empty.
        if (!layer || !layer->currTargetIsDefined())
            return MStatus::kSuccess;
        // The result type depends on the target: the word "mask" or "dq" as a string, otherwise
        // the influence index as an integer.
        const int target = layer->getCurrPaintTarget();
        if (target == SkinLayer::PAINT_TARGET_MASK)
            setResult(MString(PaintTargetNames::MASK));
        else if (target == SkinLayer::PAINT_TARGET_DQ)
            setResult(MString(PaintTargetNames::DQ));
        else
            setResult(target);
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::LAYERNAME)) {
        requireManager();
        // Unlike most layer queries, the name query does not fall back to the current layer; "-id"
        // must be given.
        requireFlag(FlagNames::LAYERID, "provide layer ID to query name");
        setResult(getLayerFromArgId(FlagNames::LAYERID, "no layer under given ID")->getName());
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::LAYERPARENT)) {
        requireManager();
        const SkinLayer* layer = getOptionalLayer();
        // A layer without a parent and a missing layer both answer UNDEFINED_LAYER_ID.
        const SkinLayer* parent = layer ? layer->getParent() : nullptr;
        setResult(parent ? parent->getID() : SkinLayerManager::UNDEFINED_LAYER_ID);
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::LAYEROPACITY)) {
        requireManager();
        setResult(requireLayer()->getOpacity());
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::LAYERENABLED)) {
        requireManager();
        setResult(requireLayer()->isEnabled());
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::LAYERDATAATTACHTARGET)) {
        // This query works from the selected path alone and needs no manager; an invalid path
        // clears the result.
        if (!path.isValid()) {
            clearResult();
            return MStatus::kSuccess;
        }
        MStringArray target;
        // When no skin cluster is found, the result is an empty array. Otherwise it is [mesh
        // partial path, skin cluster name].
        MObject skinCluster = SkinLayerManager::findManagerAttachPoint(path);
        if (!skinCluster.isNull()) {
            target.append(path.partialPathName());
            target.append(MFnDependencyNode(skinCluster).name());
        }
        setResult(target);
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::MIRRORAXIS)) {
        // Without a manager the result is cleared instead of the query being refused.
        if (!manager) {
            clearResult();
            return MStatus::kSuccess;
        }
        setResult(axisToString(manager->getMirrorAssoc().vertexAssociations.getMirrorAxis()));
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::LAYERINDEX)) {
        requireManager();
        const SkinLayer* layer = getOptionalLayer();
        // With no "-id" layer and no current layer, the result is cleared rather than refused.
        if (!layer) {
            clearResult();
            return MStatus::kSuccess;
        }
        setResult(layer->getIndex());
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::NUM_CHILDREN)) {
        requireManager();
        setResult(static_cast<int>(requireLayer()->getChildren().size()));
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::VERTCOUNT)) {
        requireManager();
        setResult(static_cast<int>(manager->getMeshVertCount()));
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::MANUAL_INFLUENCE_MAPPINGS)) {
        requireManager();
        MIntArray pairs;
        // The map is flattened into source, target pairs in its iteration order; for example {1→4,
        // 2→5} gives [1, 4, 2, 5].
        for (const auto& pair : manager->getManualMirrorOverrides()) {
            pairs.append(static_cast<int>(pair.first));
            pairs.append(static_cast<int>(pair.second));
        }
        setResult(pairs);
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::INFLUENCE_LIMIT_PER_VERTEX)) {
        requireManager();
        setResult(static_cast<int>(manager->getInfluenceLimitPerVert()));
        return MStatus::kSuccess;
    }
    // The reference mesh needs no manager and no objects; both lists are empty before the first.
    if (flag(FlagNames::REFERENCE_MESH_TRIANGLES)) {
        MIntArray triangles;
        ReferenceMeshHolder::getInstance()->getTriangles(triangles);
        setResult(triangles);
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::REFERENCE_MESH_VERTICES)) {
        MDoubleArray vertices;
        ReferenceMeshHolder::getInstance()->getVertices(vertices);
        setResult(vertices);
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::PRUNE_WEIGHTS_FILTER_THRESHOLD)) {
        requireManager();
        setResult(manager->getPruneWeightsFilterThreshold());
        return MStatus::kSuccess;
    }
    if (flag(FlagNames::VERTEX_SELECTION_WEIGHTS)) {
        requireManager();
        // init is called before isActive is asked; when the selection is not active, the result
        // stays unset and the query still succeeds.
        SelectionWeight selection(*manager);
        selection.init();
        if (selection.isActive()) {
            MDoubleArray weights;
            selection.getWeights(weights);
            setResult(weights);
        }
        return MStatus::kSuccess;
    }
    // Reached only when none of the query flags tested above is given.
    throwStatusException("no query flag given", MStatus::kInvalidParameter);
}
