#include "layers/flattener.h"

#include "core/InfluenceWeightsMap.h"
#include "core/Normalization.h"
#include "core/ParallelVertexRange.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "core/SkinLayerWeightList.h"
#include "core/utils.h"

#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFn.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MPlug.h>

#include <algorithm>
#include <cassert>
#include <vector>

namespace {

MObject attrWeightList;
MObject attrWeights;

// Number of columns of the map that carry a logical influence.
unsigned mappedColumnCount(const InfluenceWeightsMap& weights)
{
    unsigned count = 0;
    while (weights.hasPhysicalInfluence(count))
        ++count;
    return count;
}

MObject vertexComponent(int firstVertex, int lastVertex)
{
    MFnSingleIndexedComponent componentFn;
    MObject component = componentFn.create(MFn::kMeshVertComponent);
    MIntArray vertices(static_cast<unsigned>(lastVertex - firstVertex + 1));
    for (int v = firstVertex; v <= lastVertex; ++v)
        vertices[static_cast<unsigned>(v - firstVertex)] = v;
    componentFn.addElements(vertices);
    return component;
}

// Adds the blend weights of every enabled leaf below layer into the root's over range.
void addLeafDqWeights(const SkinLayer& layer, SkinLayerWeightList& rootDq, const VertexRange& range)
{
    for (const SkinLayer* child : layer.getChildren()) {
        if (!child->getChildren().empty()) {
            addLeafDqWeights(*child, rootDq, range);
            continue;
        }
        if (!child->isEnabled() || !child->dqWeights.isInitialized())
            continue;
        const double* values = child->dqWeights.getWeights();
        double* sums = rootDq.getWeights();
        const unsigned last = std::min(range.last, child->dqWeights.getSize() - 1);
        for (unsigned v = range.first; v <= last; ++v)
            sums[v] += values[v] * child->getVertexOpacity(v);
    }
}

} // namespace

namespace Flattener {

MObject attrDqWeights;

Flattener::Flattener(SkinLayerManager& manager) : manager(manager) {}

void Flattener::vertexChanged(SkinLayer& layer, unsigned vertex, unsigned changeTypes)
{
    pendingChanges.addVertex(vertex);
    pendingChanges.changeTypes |= changeTypes;
    setLayerDirty(layer);
    applyChangesIfNotSuspended();
}

void Flattener::wholeLayerChanged(SkinLayer& layer, unsigned changeTypes)
{
    pendingChanges.setToAllVerts(manager.getMeshVertCount());
    pendingChanges.changeTypes |= changeTypes;
    setLayerDirty(layer);
    applyChangesIfNotSuspended();
}

void Flattener::suspend()
{
    if (suspendedLevel == 0)
        pendingChanges.reset();
    ++suspendedLevel;
}

void Flattener::resume()
{
    --suspendedLevel;
    assert(suspendedLevel >= 0);
    applyChangesIfNotSuspended();
}

void Flattener::applyChangesIfNotSuspended()
{
    if (isSuspended())
        return;
    applyChanges();
    pendingChanges.reset();
}

void Flattener::applyChanges()
{
    const VertexRange range = pendingChanges;
    if (range.empty())
        return;
    SkinLayer& root = *manager.rootLayer;
    // A root that has no children and never summed blend weights leaves the skin cluster's own, as
    // it leaves its influence weights (no rows, nothing written).
    const bool dqNeverMixed = root.getChildren().empty() && !root.dqWeights.isInitialized();
    if (range.isChangeType(CHANGE_TYPE_DQ) && !dqNeverMixed) {
        root.dqWeights.resize(manager.getMeshVertCount(), 0.0);
        resetWeights(root.dqWeights, range);
    }
    initializeMemoryBeforeDirtyHierarchyMixing(manager, root);

    if (range.length == 1) {
        applyChangesInRange(manager, range);
    } else {
        ApplyChangesTask task{&manager};
        ParallelVertexRange::run<ApplyChangesTask>(applyChangesInRange_parallel, range, task);
    }
    cleanDirtyFlag(manager, root);

    if (range.isChangeType(CHANGE_TYPE_WEIGHTS))
        writeWeightsToSkinCluster(manager, range, root.weights);
    if (range.isChangeType(CHANGE_TYPE_DQ))
        writeDqWeightsToSkinCluster(manager, static_cast<int>(range.first), static_cast<int>(range.last),
                                    root.dqWeights);
    manager.displayUpdater.updateRange(range);
}

FlattenerSuspendScope::FlattenerSuspendScope(Flattener& flattener) : flattener(flattener)
{
    flattener.suspend();
}

FlattenerSuspendScope::~FlattenerSuspendScope()
{
    flattener.resume();
}

void setLayerDirty(SkinLayer& layer)
{
    for (SkinLayer* current = &layer; current && !current->dirty; current = current->getParent())
        current->dirty = true;
}

void cleanDirtyFlag(SkinLayerManager& manager, SkinLayer& layer)
{
    if (!layer.dirty)
        return;
    layer.dirty = false;
    for (SkinLayer* child : layer.getChildren())
        cleanDirtyFlag(manager, *child);
}

void initializeMemoryBeforeDirtyHierarchyMixing(SkinLayerManager& manager, SkinLayer& layer)
{
    const std::vector<SkinLayer*>& children = layer.getChildren();
    if (children.empty())
        return;
    if (layer.weights.getNumVerts() == 0)
        layer.weights.resize(manager.getMeshVertCount(), 0, false);
    for (SkinLayer* child : children) {
        initializeMemoryBeforeDirtyHierarchyMixing(manager, *child);
        child->weights.ensureParentHasAllInfluences();
    }
    for (SkinLayer* child : children) {
        if (child->weights.getNumVerts() == 0 || !child->isEnabled())
            continue;
        child->weights.initializeParentMapping();
        assert(child->weights.isParentMapValid() && "childWeights.isParentMapValid()");
    }
}

void applyChangesInRange(SkinLayerManager& manager, const VertexRange& range)
{
    SkinLayer& root = *manager.rootLayer;
    mixDirtyHierarchy(manager, root, range);
    if (range.isChangeType(CHANGE_TYPE_DQ) && root.dqWeights.isInitialized())
        addLeafDqWeights(root, root.dqWeights, range);
    // A root that never had a child has no rows: nothing was mixed, nothing is filtered or written.
    if (!range.isChangeType(CHANGE_TYPE_WEIGHTS) || root.weights.getNumVerts() == 0)
        return;
    applyPreSkinClusterFilters(manager, root, range);
    for (unsigned v = range.first; v <= range.last; ++v)
        Normalization::normalizeToExactSum(root.weights, static_cast<int>(v), 1.0);
}

void applyChangesInRange_parallel(const VertexRange& range, ApplyChangesTask& task)
{
    applyChangesInRange(*task.manager, range);
}

void mixDirtyHierarchy(SkinLayerManager& manager, SkinLayer& layer, const VertexRange& range)
{
    if (!layer.dirty || layer.getChildren().empty())
        return;
    InfluenceWeightsMap& selfWeights = layer.weights;
    assert(selfWeights.getNumVerts() != 0 && "selfWeights.getNumVerts() != 0");
    const bool mixWeights = range.isChangeType(CHANGE_TYPE_WEIGHTS);
    if (mixWeights)
        resetWeights(selfWeights, range);
    for (SkinLayer* child : layer.getChildren()) {
        mixDirtyHierarchy(manager, *child, range);
        InfluenceWeightsMap& childWeights = child->weights;
        if (!mixWeights || childWeights.getNumVerts() == 0 || !child->isEnabled())
            continue;
        assert(childWeights.isParentMapValid() && "childWeights.isParentMapValid()");
        for (unsigned v = range.first; v <= range.last; ++v)
            addLayerWeightsToParent(*child, childWeights, selfWeights, v);
    }
}

void addLayerWeightsToParent(const SkinLayer& child, InfluenceWeightsMap& childWeights,
                             InfluenceWeightsMap& parentWeights, unsigned vertex)
{
    double s = childWeights.forceWeightCap(vertex);
    if (!childWeights.isNormalized(vertex, s)) {
        Normalization::capWeightsToMaxValue(childWeights, static_cast<int>(vertex), 1.0);
        s = 1.0;
    }
    const double opacity = child.getVertexOpacity(vertex);
    const double parentSum = parentWeights.vertexWeightSum(vertex);
    const double k = parentSum < SMALL_NUMBER_LAMBDA ? 0.0 : (1.0 - s * opacity) / parentSum;
    if (k < 1.0) {
        double* parentRow = parentWeights.getVertWeights(vertex);
        const unsigned parentCount = parentWeights.getNumInfluences();
        for (unsigned p = 0; p < parentCount; ++p)
            parentRow[p] *= k;
    }
    const double* childRow = childWeights.getVertWeights(vertex);
    const unsigned columns = std::min(childWeights.getNumInfluences(), mappedColumnCount(childWeights));
    for (unsigned i = 0; i < columns; ++i)
        *childWeights.getParentInfluence(i, vertex) += childRow[i] * opacity;
}

void applyPreSkinClusterFilters(SkinLayerManager& manager, SkinLayer& layer, const VertexRange& range)
{
    InfluenceWeightsMap& weights = layer.weights;
    if (const unsigned limit = manager.getInfluenceLimitPerVert())
        for (unsigned v = range.first; v <= range.last; ++v)
            weights.limitNumberOfInfluences(static_cast<int>(v), limit);
    const double threshold = manager.getPruneWeightsFilterThreshold();
    if (threshold > 0.0)
        for (unsigned v = range.first; v <= range.last; ++v)
            weights.pruneWeights(static_cast<int>(v), threshold);
}

void resetWeights(InfluenceWeightsMap& weights, const VertexRange& range)
{
    if (!weights.isInitialized() || range.empty())
        return;
    double* begin = weights.getVertWeights(range.first);
    std::fill(begin, begin + std::size_t(range.length) * weights.getNumInfluences(), 0.0);
}

void resetWeights(SkinLayerWeightList& weights, const VertexRange& range)
{
    if (!weights.isInitialized() || range.empty())
        return;
    std::fill(weights.getWeights() + range.first, weights.getWeights() + range.last + 1, 0.0);
}

void discoverSkinClusterAttributes(MObject& skinCluster)
{
    if (!attrWeights.isNull())
        return;
    MFnDependencyNode skinNode(skinCluster);
    attrWeightList = skinNode.findPlug("weightList").attribute();
    Utils::findChildAttr(attrWeightList, "weights", attrWeights);
}

void writeWeightsToSkinCluster(SkinLayerManager& manager, const VertexRange& range, const InfluenceWeightsMap& weights)
{
    // A map without rows was never mixed: the skin cluster keeps its weights.
    if (!manager.hasSkinCluster() || range.empty() || weights.getNumVerts() == 0)
        return;
    if (range.length == 1)
        writeWeightsViaPlugs(manager.skinCluster, static_cast<int>(range.first), weights);
    else
        writeWeightsViaSkinFn(manager, range, weights);
}

void writeWeightsViaPlugs(MObject& skinCluster, int vertex, const InfluenceWeightsMap& weights)
{
    discoverSkinClusterAttributes(skinCluster);
    const unsigned v = static_cast<unsigned>(vertex);
    const MPlug weightList(skinCluster, attrWeightList);
    // On a sparse array the element at physical index v may belong to another vertex.
    MStatus status;
    MPlug element = weightList.elementByPhysicalIndex(v, &status);
    if (!status || element.logicalIndex() != v)
        element = weightList.elementByLogicalIndex(v);
    MPlug cells = element.child(attrWeights);

    const unsigned existing = cells.numElements();
    for (unsigned e = 0; e < existing; ++e)
        cells.elementByPhysicalIndex(e).setDouble(0.0);
    const double* row = weights.getVertWeights(v);
    const unsigned columns = std::min(weights.getNumInfluences(), mappedColumnCount(weights));
    for (unsigned p = 0; p < columns; ++p)
        if (row[p] > 0.0)
            cells.elementByLogicalIndex(weights.getLogicalIndex(p)).setDouble(row[p]);
}

void writeWeightsViaSkinFn(SkinLayerManager& manager, const VertexRange& range, const InfluenceWeightsMap& weights)
{
    MFnSkinCluster skinFn(manager.skinCluster);
    // The influences are the connected "matrix" elements, in ascending logical index: influence j
    // of the function set is the j-th of them. An element left behind by a disconnected joint is
    // no influence; counting it would shift every later column and make the host refuse the write.
    const MPlug matrix = skinFn.findPlug("matrix");
    const unsigned k = matrix.numConnectedElements();
    if (k == 0)
        return;

    // Column of each skin cluster influence in the map, or -1 when the map has none.
    std::vector<int> columns(k, -1);
    MIntArray influenceIndices(k);
    for (unsigned j = 0; j < k; ++j) {
        influenceIndices[j] = static_cast<int>(j);
        const unsigned logical = matrix.connectionByPhysicalIndex(j).logicalIndex();
        if (weights.hasLogicalInfluence(logical))
            columns[j] = static_cast<int>(weights.getPhysicalIndex(logical));
    }

    MDoubleArray values(range.length * k, 0.0);
    double* out = &values[0];
    const unsigned stride = weights.getNumInfluences();
    const double* row = weights.getVertWeights(range.first);
    for (unsigned i = 0; i < range.length; ++i, row += stride, out += k)
        for (unsigned j = 0; j < k; ++j)
            out[j] = columns[j] < 0 ? 0.0 : row[columns[j]];

    MDagPath meshPath;
    manager.getOutputMeshPath(meshPath);
    skinFn.setWeights(meshPath, vertexComponent(static_cast<int>(range.first), static_cast<int>(range.last)),
                      influenceIndices, values, false, nullptr);
}

void writeDqWeightsToSkinCluster(SkinLayerManager& manager, int firstVertex, int lastVertex,
                                 const SkinLayerWeightList& dqWeights)
{
    if (!dqWeights.isInitialized() || !manager.hasSkinCluster())
        return;
    if (firstVertex == lastVertex) {
        if (attrDqWeights.isNull())
            attrDqWeights = MFnDependencyNode(manager.skinCluster).findPlug("blendWeights").attribute();
        MPlug(manager.skinCluster, attrDqWeights)
            .elementByLogicalIndex(static_cast<unsigned>(firstVertex))
            .setDouble(dqWeights.getWeight(static_cast<unsigned>(firstVertex)));
        return;
    }
    MDoubleArray values(static_cast<unsigned>(lastVertex - firstVertex + 1));
    for (int v = firstVertex; v <= lastVertex; ++v)
        values[static_cast<unsigned>(v - firstVertex)] =
            std::min(1.0, std::max(0.0, dqWeights.getWeight(static_cast<unsigned>(v))));
    MDagPath meshPath;
    manager.getOutputMeshPath(meshPath);
    MFnSkinCluster(manager.skinCluster).setBlendWeights(meshPath, vertexComponent(firstVertex, lastVertex), values);
}

} // namespace Flattener
