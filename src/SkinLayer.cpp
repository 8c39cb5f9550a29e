#include "SkinLayer.h"

#include "Normalization.h"
#include "SkinLayerManager.h"
#include "StatusException.h"
#include "WeightsChange.h"
#include "flattener.h"

#include <algorithm>
#include <cassert>

namespace {

const unsigned ALL_CHANGE_TYPES = Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ;

} // namespace

SkinLayer::SkinLayer(int id, SkinLayerManager& manager) : manager(manager), id(id) {}

bool SkinLayer::isRoot() const
{
    return this == manager.rootLayer;
}

void SkinLayer::setParent(SkinLayer* newParent, int index)
{
    if (newParent && isRoot())
        throwStatusException("the root layer can't be given a parent", MStatus::kInvalidParameter);
    if (newParent && (newParent == this || newParent->hasParent(this)))
        throwStatusException("Can't create circular dependency", MStatus::kInvalidParameter);

    Flattener::FlattenerSuspendScope suspend(manager.flattener);
    if (parent) {
        std::vector<SkinLayer*>& siblings = parent->children;
        auto position = std::find(siblings.begin(), siblings.end(), this);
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
        weights.setParentMap(&newParent->weights);
        newParent->wholeLayerChanged(ALL_CHANGE_TYPES);
    }
    // The current layer leaves the tree with this layer when it is this layer or below it.
    SkinLayer* current = manager.currentLayer;
    if (current && !current->hasParent(manager.rootLayer))
        manager.setCurrentLayer(nullptr);
}

bool SkinLayer::hasParent(const SkinLayer* p) const
{
    for (const SkinLayer* ancestor = parent; ancestor; ancestor = ancestor->parent)
        if (ancestor == p)
            return true;
    return false;
}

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
    opacity = value;
    wholeLayerChanged(ALL_CHANGE_TYPES);
}

void SkinLayer::setEnabled(bool value)
{
    enabled = value;
    wholeLayerChanged(ALL_CHANGE_TYPES);
}

void SkinLayer::setCurrPaintTarget(int target)
{
    currPaintTarget = target;
    manager.displayUpdater.updateWholeMesh();
}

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
    manager.flattener.vertexChanged(*this, vertex, changeTypes);
}

void SkinLayer::wholeLayerChanged(unsigned changeTypes)
{
    manager.flattener.wholeLayerChanged(*this, changeTypes);
}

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
    if (index <= 0 || weights.getNumVerts() == 0)
        return;
    InfluenceWeightsMap& target = parent->children[index - 1]->weights;
    const unsigned vertexCount = weights.getNumVerts();
    if (target.getNumVerts() != vertexCount)
        return;
    change.initializeMapRange(0, vertexCount - 1, target);

    // Columns first, so that the target's rows are not re-allocated inside the vertex loop.
    std::vector<unsigned> targetColumns;
    for (unsigned p = 0; weights.hasPhysicalInfluence(p); ++p)
        target.addInfluenceMapping(weights.getLogicalIndex(p));
    for (unsigned p = 0; weights.hasPhysicalInfluence(p); ++p)
        targetColumns.push_back(target.getPhysicalIndex(weights.getLogicalIndex(p)));

    for (unsigned v = 0; v < vertexCount; ++v) {
        double s = weights.forceWeightCap(v);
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

void SkinLayer::initializeWeightsChanges(WeightsChange* weightsChange, WeightsChange* maskChange)
{
    const unsigned last = manager.getMeshVertCount() - 1;
    if (weightsChange)
        weightsChange->initializeMapRange(0, last, weights);
    if (maskChange)
        maskChange->initializeListRange(0, last, mask);
}

void SkinLayer::transparencyToMask(WeightsChange* maskChange)
{
    initializeWeightsChanges(nullptr, maskChange);
    const unsigned vertexCount = manager.getMeshVertCount();
    mask.resize(vertexCount, 0.0);
    for (unsigned v = 0; v < vertexCount; ++v)
        mask.setWeight(v, v < weights.getNumVerts() ? weights.vertexWeightSum(v) : 0.0);
}

void SkinLayer::floodToTransparency(WeightsChange* weightsChange)
{
    initializeWeightsChanges(weightsChange, nullptr);
    if (weights.getNumVerts() > 0)
        weights.floodToTransparency(manager.neighbourInfo);
}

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
    mask.release();
}
