/*
 * A skin layer is a node in its manager's layer tree that holds influence weights, an optional
 * mask and dual-quaternion weights. Changes to the tree, opacity, enabled state or weights are
 * reported to the manager's flattener, either per vertex or for the whole layer. Where many
 * reports come at once, they are made inside a suspend scope. Weights are read from the skin
 * cluster's weightList and blendWeights plugs and can be merged down into the previous sibling or
 * moved between mask and transparency. Any undo record passed in is initialized before the edit
 * changes anything.
 */
#include "SkinLayer.h"

#include "Normalization.h"
#include "SkinLayerManager.h"
#include "StatusException.h"
#include "WeightsChange.h"
#include "flattener.h"
#include "utils.h"

#include <maya/MDagPathArray.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>
#include <maya/MPlug.h>

#include <algorithm>
#include <cassert>
#include <set>

namespace {

// Every whole-layer notification here covers both the weight and the dual-quaternion changes.
const unsigned ALL_CHANGE_TYPES = Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ;

// Found on the first skin cluster met and used for every skin cluster afterwards.
MObject attrWeightList;
MObject attrWeights;

void discoverSkinClusterAttributes(MFnSkinCluster& skinCluster)
{
    // Once attrWeights is set, later calls return at once, whichever skin cluster they are given.
    if (!attrWeights.isNull())
        return;
    attrWeightList = skinCluster.findPlug("weightList").attribute();
    // attrWeights is the weights child of weightList and is used to reach each vertex's cells.
    Utils::findChildAttr(attrWeightList, "weights", attrWeights);
}

// MString's += of a double appends its text; the result fills the ^1s and ^2s arguments of format.
MString numberText(double value)
{
    MString text;
    text += value;
    return text;
}

} // namespace

SkinLayer::SkinLayer(int id, SkinLayerManager& manager) : manager(manager), id(id) {}

// Only the manager's rootLayer counts as root.
bool SkinLayer::isRoot() const
{
    return this == manager.rootLayer;
}

// Both rejections happen before anything changes. Otherwise the layer leaves its old parent and is
// inserted at index among the new parent's children, where a negative or past-the-end index
// appends. With siblings [A, B], index 1 gives [A, this, B] and index 5 gives [A, B, this].
void SkinLayer::setParent(SkinLayer* newParent, int index)
{
    if (newParent && isRoot())
        throwStatusException("the root layer can't be given a parent", MStatus::kInvalidParameter);
    if (newParent && (newParent == this || newParent->hasParent(this)))
        throwStatusException("Can't create circular dependency", MStatus::kInvalidParameter);

    // The reports for both the old and the new parent are made inside one suspend scope of the
    // flattener.
    Flattener::FlattenerSuspendScope suspend(manager.flattener);
    if (parent) {
        std::vector<SkinLayer*>& siblings = parent->children;
        auto position = std::find(siblings.begin(), siblings.end(), this);
        // setParent keeps each parented layer listed in its parent's children, which this assert
        // checks.
        assert(position != siblings.end());
        siblings.erase(position);
        parent->wholeLayerChanged(ALL_CHANGE_TYPES);
    }
    parent = newParent;
    if (newParent) {
        std::vector<SkinLayer*>& siblings = newParent->children;
        if (index < 0 || index >= static_cast<int>(siblings.size()))
            siblings.push_back(this);
        else
            siblings.insert(siblings.begin() + index, this);
        // The layer's weights take the new parent's weights as their parent map.
        weights.setParentMap(&newParent->weights);
        newParent->wholeLayerChanged(ALL_CHANGE_TYPES);
    }
    // The current layer leaves the tree with this layer when it is this layer or below it.
    SkinLayer* current = manager.currentLayer;
    // The test is false for any layer not under the root, including the root itself, so a current
    // root layer is cleared as well.
    if (current && !current->hasParent(manager.rootLayer))
        manager.setCurrentLayer(nullptr);
}

// Starts at the direct parent, so a layer is not its own parent, and nullptr is never found.
bool SkinLayer::hasParent(const SkinLayer* p) const
{
    for (const SkinLayer* ancestor = parent; ancestor; ancestor = ancestor->parent)
        if (ancestor == p)
            return true;
    return false;
}

// Returns LAYER_POSITION_UNDEFINED when the layer is not a direct child.
int SkinLayer::getChildIndex(const SkinLayer* child) const
{
    auto position = std::find(children.begin(), children.end(), child);
    if (position == children.end())
        return LAYER_POSITION_UNDEFINED;
    return static_cast<int>(position - children.begin());
}

int SkinLayer::getIndex() const
{
    return parent ? parent->getChildIndex(this) : LAYER_POSITION_UNDEFINED;
}

void SkinLayer::setName(const MString& newName)
{
    name = newName;
}

void SkinLayer::setOpacity(double value)
{
    // The value is stored unclamped; getVertexOpacity clamps it to [0, 1] when it is read.
    opacity = value;
    wholeLayerChanged(ALL_CHANGE_TYPES);
}

void SkinLayer::setEnabled(bool value)
{
    enabled = value;
    wholeLayerChanged(ALL_CHANGE_TYPES);
}

// Only the display is refreshed; the flattener is not told, since no weights change.
void SkinLayer::setCurrPaintTarget(int target)
{
    currPaintTarget = target;
    manager.displayUpdater.updateWholeMesh();
}

// Layer opacity times the mask weight, where the mask counts only when it is initialized and
// covers the vertex. Opacity 0.8 with mask 0.5 gives 0.4, opacity 2 with no mask gives 1, and a
// negative value gives 0.
double SkinLayer::getVertexOpacity(unsigned vertex) const
{
    double result = opacity;
    if (mask.isInitialized() && vertex < mask.getSize())
        result *= mask.getWeight(vertex);
    if (!(result > 0.0)) // NaN counts as 0
        return 0.0;
    return std::min(result, 1.0);
}

void SkinLayer::vertexChanged(unsigned vertex, unsigned changeTypes)
{
    // Both notifiers forward to the manager's flattener and pass the layer itself.
    manager.flattener.vertexChanged(*this, vertex, changeTypes);
}

void SkinLayer::wholeLayerChanged(unsigned changeTypes)
{
    manager.flattener.wholeLayerChanged(*this, changeTypes);
}

// Appends to the arrays without clearing them. Without a skin cluster, only the logical indexes
// from the weights map are listed and paths stays untouched. With one, paths and indexes follow
// the skin cluster's influence order. If the function set fails, nothing is appended.
void SkinLayer::listInfluences(MDagPathArray& paths, MIntArray& indexes, bool onlyUsed) const
{
    if (!manager.hasSkinCluster()) {
        // Physical columns are walked from 0 until hasPhysicalInfluence fails.
        for (unsigned p = 0; weights.hasPhysicalInfluence(p); ++p) {
            const unsigned logical = weights.getLogicalIndex(p);
            if (!onlyUsed || weights.isLogicalInfluenceUsed(logical))
                indexes.append(static_cast<int>(logical));
        }
        return;
    }
    MStatus status;
    MObject node = manager.skinCluster;
    MFnSkinCluster skinFn(node, &status);
    if (!status)
        return;
    MDagPathArray influences;
    skinFn.influenceObjects(influences);
    for (unsigned int i = 0; i < influences.length(); ++i) {
        const unsigned logical = skinFn.indexForInfluenceObject(influences[i]);
        if (onlyUsed && !weights.isLogicalInfluenceUsed(logical))
            continue;
        paths.append(influences[i]);
        indexes.append(static_cast<int>(logical));
    }
}

void SkinLayer::initializeFromSkinCluster()
{
    if (!manager.hasSkinCluster())
        return;
    MObject node = manager.skinCluster;
    MFnSkinCluster skinFn(node);
    discoverSkinClusterAttributes(skinFn);

    MDagPathArray influences;
    skinFn.influenceObjects(influences);
    // The table is sized to the mesh's vertex count by the influence count, and each influence's
    // logical index is then mapped to a column.
    weights.resize(manager.getMeshVertCount(), influences.length(), false);
    for (unsigned int i = 0; i < influences.length(); ++i)
        weights.addInfluenceMapping(skinFn.indexForInfluenceObject(influences[i]));

    const unsigned vertexCount = weights.getNumVerts();
    // The set warns once per unknown logical index, in ascending order, after all vertices are
    // read.
    std::set<unsigned> unmappedInfluences;
    MPlug weightList = skinFn.findPlug("weightList");
    // Elements are walked by physical index, while the vertex is the logical index, which can skip
    // numbers in a sparse array.
    for (unsigned int element = 0; element < weightList.numElements(); ++element) {
        MPlug vertexWeights = weightList.elementByPhysicalIndex(element);
        const unsigned vertex = vertexWeights.logicalIndex();
        if (vertex >= vertexCount) {
            MString warning;
            warning.format("Varnwick: weight values were found for vertex ^1s but mesh only has ^2s vertices",
                           numberText(vertex), numberText(vertexCount));
            MGlobal::displayWarning(warning);
            continue;
        }
        MPlug cells = vertexWeights.child(attrWeights);
        for (unsigned int cell = 0; cell < cells.numElements(); ++cell) {
            MPlug value = cells.elementByPhysicalIndex(cell);
            const unsigned logical = value.logicalIndex();
            // A null pointer means no column was mapped for that logical index above.
            double* target = weights.getLogicalInfluence(logical, vertex);
            if (target)
                *target = static_cast<double>(value.asFloat());
            else
                unmappedInfluences.insert(logical);
        }
    }
    for (unsigned logical : unmappedInfluences) {
        MString warning;
        warning.format("Varnwick: weight values were found for invalid influence index ^1s", numberText(logical));
        MGlobal::displayWarning(warning);
    }

    MPlug blendWeights = skinFn.findPlug("blendWeights");
    // dqWeights is resized only when the plug has elements. Vertices beyond its size are dropped
    // without a warning, unlike in weightList.
    if (blendWeights.numElements() > 0) {
        dqWeights.resize(manager.getMeshVertCount(), 0.0);
        for (unsigned int element = 0; element < blendWeights.numElements(); ++element) {
            MPlug value = blendWeights.elementByPhysicalIndex(element);
            const unsigned vertex = value.logicalIndex();
            if (vertex < dqWeights.getSize())
                dqWeights.setWeight(vertex, static_cast<double>(value.asFloat()));
        }
    }
    wholeLayerChanged(ALL_CHANGE_TYPES);
}

// After restoring one or two records, the whole layer is reported when the restore created or
// released the mask or when the change has no vertex list. Otherwise each listed vertex below the
// mesh vertex count is reported.
void SkinLayer::restoreWeights(const WeightsChange& change, const WeightsChange* secondChange)
{
    const bool maskWasInitialized = mask.isInitialized();
    change.restore();
    if (secondChange)
        secondChange->restore();

    const unsigned* listed = change.getRandomAccess();
    if (mask.isInitialized() != maskWasInitialized || !listed) {
        wholeLayerChanged(ALL_CHANGE_TYPES);
        return;
    }
    Flattener::FlattenerSuspendScope suspend(manager.flattener);
    for (unsigned i = 0; i < change.getRandomAccessLength(); ++i)
        if (listed[i] < manager.getMeshVertCount())
            vertexChanged(listed[i], ALL_CHANGE_TYPES);
}

void SkinLayer::mergeDown(WeightsChange& change)
{
    const int index = getIndex();
    // Index 0 has no sibling before it to merge into; an empty layer has nothing to merge.
    if (index <= 0 || weights.getNumVerts() == 0)
        return;
    InfluenceWeightsMap& target = parent->children[index - 1]->weights;
    const unsigned vertexCount = weights.getNumVerts();
    if (target.getNumVerts() != vertexCount)
        return;
    // The target's rows are recorded before any change, so the merge can be undone.
    change.initializeMapRange(0, vertexCount - 1, target);

    // Columns first, so that the target's rows are not re-allocated inside the vertex loop.
    std::vector<unsigned> targetColumns;
    for (unsigned p = 0; weights.hasPhysicalInfluence(p); ++p)
        target.addInfluenceMapping(weights.getLogicalIndex(p));
    for (unsigned p = 0; weights.hasPhysicalInfluence(p); ++p)
        targetColumns.push_back(target.getPhysicalIndex(weights.getLogicalIndex(p)));

    for (unsigned v = 0; v < vertexCount; ++v) {
        double s = weights.forceWeightCap(v);
        // When isNormalized rejects s, the row is capped to a maximum of 1 and s is then taken as
        // 1.
        if (!weights.isNormalized(v, s)) {
            Normalization::capWeightsToMaxValue(weights, static_cast<int>(v), 1.0);
            s = 1.0;
        }
        const double o = getVertexOpacity(v);
        double* targetRow = target.getVertWeights(v);
        // A target row summing to 0 gives no finite factor and is left as it is.
        const double factor = (1.0 - s * o) / target.vertexWeightSum(v);
        if (factor <= 1.0)
            for (unsigned p = 0; p < target.getNumInfluences(); ++p)
                targetRow[p] *= factor;
        const double* row = weights.getVertWeights(v);
        for (std::size_t p = 0; p < targetColumns.size(); ++p)
            targetRow[targetColumns[p]] += row[p] * o;
    }
}

// Records the whole vertex range of weights, mask or both; either pointer may be null.
void SkinLayer::initializeWeightsChanges(WeightsChange* weightsChange, WeightsChange* maskChange)
{
    const unsigned last = manager.getMeshVertCount() - 1;
    if (weightsChange)
        weightsChange->initializeMapRange(0, last, weights);
    if (maskChange)
        maskChange->initializeListRange(0, last, mask);
}

// Each vertex's mask weight becomes its weight sum, or 0 beyond the weights table; the weights
// themselves are untouched.
void SkinLayer::transparencyToMask(WeightsChange* maskChange)
{
    initializeWeightsChanges(nullptr, maskChange);
    const unsigned vertexCount = manager.getMeshVertCount();
    mask.resize(vertexCount, 0.0);
    for (unsigned v = 0; v < vertexCount; ++v)
        mask.setWeight(v, v < weights.getNumVerts() ? weights.vertexWeightSum(v) : 0.0);
}

// An empty weights table is left alone, though the undo record is still initialized.
void SkinLayer::floodToTransparency(WeightsChange* weightsChange)
{
    initializeWeightsChanges(weightsChange, nullptr);
    if (weights.getNumVerts() > 0)
        weights.floodToTransparency(manager.neighbourInfo);
}

// Each row is multiplied by its mask weight, over the vertices within all three sizes, and the
// mask is then released. Row [0.6, 0.4] with mask 0.5 becomes [0.3, 0.2]. Without a mask, nothing
// is recorded or changed.
void SkinLayer::maskToTransparency(WeightsChange* weightsChange, WeightsChange* maskChange)
{
    if (!mask.isInitialized())
        return;
    initializeWeightsChanges(weightsChange, maskChange);
    const unsigned vertexCount = std::min({manager.getMeshVertCount(), weights.getNumVerts(), mask.getSize()});
    const unsigned columns = weights.getNumInfluences();
    for (unsigned v = 0; v < vertexCount; ++v) {
        double* row = weights.getVertWeights(v);
        const double factor = mask.getWeight(v);
        for (unsigned p = 0; p < columns; ++p)
            row[p] *= factor;
    }
    // Once released, the mask is no longer initialized, so getVertexOpacity falls back to the
    // layer opacity alone.
    mask.release();
}
