#include "layers/flattener.h"

#include "core/InfluenceWeightsMap.h"
#include "core/Normalization.h"
#include "core/ParallelVertexRange.h"
#include "core/SkinLayerWeightList.h"
#include "core/utils.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/SkinRowsRecord.h"

#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFn.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>

#include <algorithm>
#include <cassert>
#include <cstring>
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

// Vertices firstVertex..lastVertex of a mesh of vertexCount; every vertex is a complete component,
// which names them without a list.
MObject vertexComponent(int firstVertex, int lastVertex, unsigned vertexCount)
{
    if (firstVertex == 0 && static_cast<unsigned>(lastVertex) + 1 == vertexCount)
        return Utils::completeVertexComponent(vertexCount);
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
    if (!SkinRowsReplay::active())
        pendingOutsideReplay = true;
    applyChangesIfNotSuspended();
}

void Flattener::wholeLayerChanged(SkinLayer& layer, unsigned changeTypes)
{
    pendingChanges.setToAllVerts(manager.getMeshVertCount());
    pendingChanges.changeTypes |= changeTypes;
    setLayerDirty(layer);
    if (!SkinRowsReplay::active())
        pendingOutsideReplay = true;
    applyChangesIfNotSuspended();
}

void Flattener::resetPending()
{
    pendingChanges.reset();
    pendingOutsideReplay = false;
}

void Flattener::suspend()
{
    if (suspendedLevel == 0)
        resetPending();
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
    resetPending();
}

void Flattener::applyChanges()
{
    const VertexRange range = pendingChanges;
    if (range.empty())
        return;
    SkinLayer& root = *manager.getRootLayer();
    // Reports of layers outside the tree (detached ones) leave the root clean: nothing it mixes
    // changed, and filtering and normalising its rows once more would move their last bits.
    if (!root.dirty) {
        manager.getDisplayUpdater().updateRange(range);
        return;
    }
    // A root without children mixes nothing: its rows and blend weights (none, or the last mix of
    // children it had) stay as they are, unfiltered, and no skin cluster is written. Filtering the
    // last mix again at each pass would make the result depend on how many passes ran (a data
    // update runs one for many changes, their redos one each), and would write it over the skin
    // cluster's own weights and a weight tool's.
    const bool mixes = !root.getChildren().empty();
    if (range.isChangeType(CHANGE_TYPE_DQ) && mixes) {
        root.dqWeights.resize(manager.getMeshVertCount(), 0.0);
        resetWeights(root.dqWeights, range);
    }
    initializeMemoryBeforeDirtyHierarchyMixing(manager, root);

    // Undo and redo mix the layers back but write no skin cluster: the step's record does.
    const bool inStep = SkinRowsRecording::current() || SkinRowsReplay::active();
    const boost::shared_ptr<SkinRowsRecord> record =
        inStep ? SkinRowsRecording::current() : SkinRowsRecord::lastDone();
    const bool writeSkin = manager.hasSkinCluster() && !SkinRowsReplay::active() && (inStep || pendingOutsideReplay);
    // A map without rows was never mixed: the skin cluster keeps its weights.
    const bool writeWeights =
        writeSkin && mixes && range.isChangeType(CHANGE_TYPE_WEIGHTS) && root.weights.getNumVerts() != 0;
    const bool writeDq = writeSkin && mixes && range.isChangeType(CHANGE_TYPE_DQ) && root.dqWeights.isInitialized();
    const MixPlan plan(manager, range);
    ApplyChangesTask task{&manager, &plan, nullptr};
    if (range.length == 1) {
        applyChangesInRange(range, task);
    } else {
        if (writeWeights && skinClusterRows.prepare(manager, range, root.weights))
            task.skinRows = &skinClusterRows;
        ParallelVertexRange::run<ApplyChangesTask>(applyChangesInRange, range, task);
    }
    cleanDirtyFlag(manager, root);

    if (record)
        record->beforeWrite(manager, range, writeWeights, writeDq);
    if (writeWeights)
        writeWeightsToSkinCluster(manager, range, root.weights, task.skinRows);
    if (writeDq)
        writeDqWeightsToSkinCluster(manager, static_cast<int>(range.first), static_cast<int>(range.last),
                                    root.dqWeights);
    manager.getDisplayUpdater().updateRange(range);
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

struct MixPlan::ChildStep {
    const SkinLayer* layer;
    InfluenceWeightsMap* weights;
    int group;          // the child's own entry in groups when it is a dirty group, else -1
    bool adds;          // an enabled child with rows
    std::vector<int> columns; // for each parent column, the child column added into it, or -1
    bool direct;        // columns maps each child column to the parent column of its index
};

struct MixPlan::GroupStep {
    InfluenceWeightsMap* weights;
    std::vector<ChildStep> children;
};

MixPlan::MixPlan(SkinLayerManager& manager, const VertexRange& range)
{
    if (range.isChangeType(CHANGE_TYPE_WEIGHTS))
        addGroup(*manager.getRootLayer());
}

MixPlan::~MixPlan() = default;

int MixPlan::addGroup(SkinLayer& layer)
{
    if (!layer.dirty || layer.getChildren().empty())
        return -1;
    GroupStep group{&layer.weights, {}};
    assert(group.weights->getNumVerts() != 0 && "selfWeights.getNumVerts() != 0");
    const double* parentCells = group.weights->getVertWeights();
    for (SkinLayer* child : layer.getChildren()) {
        ChildStep step{child, &child->weights, addGroup(*child), false, {}, false};
        InfluenceWeightsMap& childWeights = child->weights;
        step.adds = childWeights.getNumVerts() != 0 && child->isEnabled();
        if (step.adds) {
            assert(childWeights.isParentMapValid() && "childWeights.isParentMapValid()");
            assert(childWeights.getParentMap() == group.weights);
            step.columns.assign(group.weights->getNumInfluences(), -1);
            for (unsigned i = 0; i < mappedColumnCount(childWeights) && i < childWeights.getNumInfluences(); ++i) {
                const double* cell = childWeights.getParentInfluence(i);
                assert(cell && "the parent has a column for each influence of its children");
                step.columns[static_cast<std::size_t>(cell - parentCells)] = static_cast<int>(i);
            }
            const unsigned count = childWeights.getNumInfluences();
            step.direct = count <= step.columns.size();
            for (std::size_t p = 0; p < step.columns.size() && step.direct; ++p)
                step.direct = step.columns[p] == (p < count ? static_cast<int>(p) : -1);
        }
        if (step.group >= 0 || step.adds)
            group.children.push_back(std::move(step));
    }
    groups.push_back(std::move(group));
    return static_cast<int>(groups.size()) - 1;
}

void MixPlan::mixRows(unsigned first, unsigned last) const
{
    // A dirty root with children is the last group; nothing is mixed otherwise.
    if (groups.empty())
        return;
    unsigned v = first;
    for (; last - v + 1 >= BLOCK && v <= last; v += BLOCK)
        mixGroupRows<BLOCK>(groups.back(), v);
    for (; v <= last; ++v)
        mixGroupRows<1>(groups.back(), v);
}

namespace {

// The cells of two rows side by side, one row per lane. Each lane is plain IEEE arithmetic, so a
// lane computes exactly what the same expression on its row's doubles computes.
typedef double Lanes __attribute__((vector_size(16)));

inline Lanes loadLanes(const double* cells)
{
    Lanes v;
    std::memcpy(&v, cells, sizeof v);
    return v;
}

inline void storeLanes(double* cells, Lanes v)
{
    std::memcpy(cells, &v, sizeof v);
}

inline Lanes splat(double value)
{
    return Lanes{value, value};
}

// Column p and p + 1 of two rows, given as cells p, p + 1 of each row: the first result holds
// column p of both rows, the second column p + 1.
inline void transpose(Lanes row0, Lanes row1, Lanes& columnP, Lanes& columnNext)
{
    columnP = Lanes{row0[0], row1[0]};
    columnNext = Lanes{row0[1], row1[1]};
}

// The prefetch of the B rows after first, so that the next block is on its way while this one
// is mixed.
template <unsigned B>
void prefetchNextRows(const double* rows, unsigned count)
{
    const char* next = reinterpret_cast<const char*>(rows + B * count);
    for (std::size_t offset = 0; offset < B * count * sizeof(double); offset += 64)
        __builtin_prefetch(next + offset);
}

// What a child covers of each of rows first..first + B - 1, by the layer mixing rule: s, its row
// sum in column order, clamped or capped in the child where needed. Gives each row's vertex
// opacity and the factor of the parent's row (never above 1); sums, the parent rows' sums, are
// reset for the child's addition.
template <unsigned B>
void childCover(const SkinLayer& child, InfluenceWeightsMap& childWeights, unsigned first, double* s,
                const bool* inBounds, double* sums, double* opacity, double* scale)
{
    for (unsigned b = 0; b < B; ++b) {
        const unsigned vertex = first + b;
        if (!inBounds[b])
            s[b] = childWeights.forceWeightCap(vertex);
        if (!childWeights.isNormalized(vertex, s[b])) {
            Normalization::capWeightsToMaxValue(childWeights, static_cast<int>(vertex), 1.0);
            s[b] = 1.0;
        }
        opacity[b] = child.getVertexOpacity(vertex);
        const double k = sums[b] < SMALL_NUMBER_LAMBDA ? 0.0 : (1.0 - s[b] * opacity[b]) / sums[b];
        // Rows are scaled down, never up; a factor of exactly 1 leaves every cell as it is.
        scale[b] = k < 1.0 ? k : 1.0;
        sums[b] = 0.0;
    }
}

// Adds row first of one child into its parent's by the layer mixing rule, one cell at a time. sums
// hold the parent rows' column-order sums and become the new rows'. A direct child's column p is
// the parent's column p (columns is then not read), so that its cells are added without a look-up.
template <unsigned B>
void addChildRows(const SkinLayer& child, InfluenceWeightsMap& childWeights, const int* columns, bool direct,
                  double* parentRows, unsigned parentCount, double* sums, unsigned first)
{
    const unsigned count = childWeights.getNumInfluences();
    const double* childRows = childWeights.getVertWeights(first);
    double s[B];
    bool inBounds[B];
    for (unsigned b = 0; b < B; ++b) {
        s[b] = 0.0;
        inBounds[b] = true;
    }
    prefetchNextRows<B>(childRows, count);
    // A row within [0, 1] sums as it is; another is clamped below, which gives its clamped sum.
    for (unsigned i = 0; i < count; ++i) {
        for (unsigned b = 0; b < B; ++b) {
            const double cell = childRows[b * count + i];
            inBounds[b] &= cell >= 0.0 && cell <= 1.0; // NaN is out
            s[b] += cell;
        }
    }
    double opacity[B];
    double scale[B];
    childCover<B>(child, childWeights, first, s, inBounds, sums, opacity, scale);
    for (unsigned p = 0; p < parentCount; ++p) {
        const int column = direct ? (p < count ? static_cast<int>(p) : -1) : columns[p];
        for (unsigned b = 0; b < B; ++b) {
            double cell = parentRows[b * parentCount + p] * scale[b];
            if (column >= 0)
                cell += childRows[b * count + static_cast<unsigned>(column)] * opacity[b];
            parentRows[b * parentCount + p] = cell;
            sums[b] += cell;
        }
    }
}

// addChildRows for an even number of rows, two rows to a pair of lanes: each lane sums its own
// row in column order, so that every sum keeps its order of additions while the pairs' chains
// run side by side.
template <unsigned B>
void addChildRowPairs(const SkinLayer& child, InfluenceWeightsMap& childWeights, const int* columns, bool direct,
                      double* parentRows, unsigned parentCount, double* sums, unsigned first)
{
    static_assert(B % 2 == 0, "rows go in pairs");
    const unsigned P = B / 2;
    const unsigned count = childWeights.getNumInfluences();
    const double* childRows = childWeights.getVertWeights(first);
    prefetchNextRows<B>(childRows, count);

    // The child's sums, and the smallest and largest cell of each row: a row within [0, 1] sums as
    // it is. A NaN cell makes the sum NaN, which fails the bounds test below.
    Lanes sum[P], low[P], high[P];
    #pragma GCC unroll 8
    for (unsigned q = 0; q < P; ++q)
        sum[q] = low[q] = high[q] = splat(0.0);
    unsigned i = 0;
    for (; i + 2 <= count; i += 2) {
        #pragma GCC unroll 8
        for (unsigned q = 0; q < P; ++q) {
            Lanes columnI, columnNext;
            transpose(loadLanes(childRows + 2 * q * count + i), loadLanes(childRows + (2 * q + 1) * count + i), columnI,
                      columnNext);
            sum[q] += columnI;
            sum[q] += columnNext;
            low[q] = low[q] < columnI ? low[q] : columnI;
            low[q] = low[q] < columnNext ? low[q] : columnNext;
            high[q] = high[q] > columnI ? high[q] : columnI;
            high[q] = high[q] > columnNext ? high[q] : columnNext;
        }
    }
    if (i < count) {
        #pragma GCC unroll 8
        for (unsigned q = 0; q < P; ++q) {
            const Lanes column{childRows[2 * q * count + i], childRows[(2 * q + 1) * count + i]};
            sum[q] += column;
            low[q] = low[q] < column ? low[q] : column;
            high[q] = high[q] > column ? high[q] : column;
        }
    }
    double s[B];
    bool inBounds[B];
    #pragma GCC unroll 8
    for (unsigned b = 0; b < B; ++b) {
        s[b] = sum[b / 2][b % 2];
        inBounds[b] = low[b / 2][b % 2] >= 0.0 && high[b / 2][b % 2] <= 1.0 && s[b] == s[b];
    }
    double opacity[B];
    double scale[B];
    childCover<B>(child, childWeights, first, s, inBounds, sums, opacity, scale);

    Lanes parentSum[P];
    #pragma GCC unroll 8
    for (unsigned q = 0; q < P; ++q)
        parentSum[q] = Lanes{sums[2 * q], sums[2 * q + 1]};
    // Columns of the child's cells: all of them when it is direct, else its cells go one by one.
    const unsigned pairedEnd = direct ? std::min(count, parentCount) & ~1u : 0;
    unsigned p = 0;
    for (; p < pairedEnd; p += 2) {
        Lanes cells[B];
        #pragma GCC unroll 8
        for (unsigned b = 0; b < B; ++b) {
            cells[b] = loadLanes(parentRows + b * parentCount + p) * splat(scale[b]) +
                       loadLanes(childRows + b * count + p) * splat(opacity[b]);
            storeLanes(parentRows + b * parentCount + p, cells[b]);
        }
        #pragma GCC unroll 8
        for (unsigned q = 0; q < P; ++q) {
            Lanes columnP, columnNext;
            transpose(cells[2 * q], cells[2 * q + 1], columnP, columnNext);
            parentSum[q] += columnP;
            parentSum[q] += columnNext;
        }
    }
    for (; p < parentCount; ++p) {
        const int column = direct ? (p < count ? static_cast<int>(p) : -1) : columns[p];
        double cells[B];
        #pragma GCC unroll 8
        for (unsigned b = 0; b < B; ++b) {
            double cell = parentRows[b * parentCount + p] * scale[b];
            if (column >= 0)
                cell += childRows[b * count + static_cast<unsigned>(column)] * opacity[b];
            parentRows[b * parentCount + p] = cell;
            cells[b] = cell;
        }
        #pragma GCC unroll 8
        for (unsigned q = 0; q < P; ++q)
            parentSum[q] += Lanes{cells[2 * q], cells[2 * q + 1]};
    }
    #pragma GCC unroll 8
    for (unsigned b = 0; b < B; ++b)
        sums[b] = parentSum[b / 2][b % 2];
}

} // namespace

template <unsigned B>
void MixPlan::mixGroupRows(const GroupStep& group, unsigned first) const
{
    InfluenceWeightsMap& weights = *group.weights;
    const unsigned count = weights.getNumInfluences();
    double* rows = weights.getVertWeights(first);
    std::fill(rows, rows + B * count, 0.0);
    double sums[B] = {};
    for (const ChildStep& child : group.children) {
        if (child.group >= 0)
            mixGroupRows<B>(groups[static_cast<std::size_t>(child.group)], first);
        if (!child.adds)
            continue;
        if constexpr (B % 2 == 0)
            addChildRowPairs<B>(*child.layer, *child.weights, child.columns.data(), child.direct, rows, count, sums,
                                first);
        else
            addChildRows<B>(*child.layer, *child.weights, child.columns.data(), child.direct, rows, count, sums,
                            first);
    }
}

void applyChangesInRange(const VertexRange& range, ApplyChangesTask& task)
{
    SkinLayerManager& manager = *task.manager;
    SkinLayer& root = *manager.getRootLayer();
    // A root without children mixes nothing: nothing is filtered or written.
    const bool finishRows =
        range.isChangeType(CHANGE_TYPE_WEIGHTS) && root.weights.getNumVerts() != 0 && !root.getChildren().empty();
    // Each block of rows is filtered and gathered while it is still in the cache.
    for (unsigned first = range.first; first <= range.last; first += MixPlan::BLOCK) {
        const unsigned last = std::min(range.last, first + MixPlan::BLOCK - 1);
        task.plan->mixRows(first, last);
        if (!finishRows)
            continue;
        for (unsigned v = first; v <= last; ++v) {
            unsigned kept[InfluenceWeightsMap::MAX_KEPT_COLUMNS];
            const unsigned keptCount = finishRootRow(manager, root.weights, v, kept);
            if (!task.skinRows)
                continue;
            if (keptCount)
                task.skinRows->gather(root.weights, v, kept, keptCount);
            else
                task.skinRows->gather(root.weights, v);
        }
    }
    if (range.isChangeType(CHANGE_TYPE_DQ) && root.dqWeights.isInitialized() && !root.getChildren().empty())
        addLeafDqWeights(root, root.dqWeights, range);
}

void applyPreSkinClusterFilters(SkinLayerManager& manager, InfluenceWeightsMap& weights, unsigned vertex)
{
    if (const unsigned limit = manager.getInfluenceLimitPerVert())
        weights.limitNumberOfInfluences(static_cast<int>(vertex), limit);
    const double threshold = manager.getPruneWeightsFilterThreshold();
    if (threshold > 0.0)
        weights.pruneWeightsKeepingLargest(static_cast<int>(vertex), threshold);
}

unsigned finishRootRow(SkinLayerManager& manager, InfluenceWeightsMap& weights, unsigned vertex, unsigned* kept)
{
    const unsigned limit = manager.getInfluenceLimitPerVert();
    const unsigned keptCount = limit != 0 && limit <= InfluenceWeightsMap::MAX_KEPT_COLUMNS
                                   ? weights.limitNumberOfInfluences(static_cast<int>(vertex), limit, kept)
                                   : 0;
    const double threshold = manager.getPruneWeightsFilterThreshold();
    if (keptCount == 0) {
        if (limit != 0 && limit > InfluenceWeightsMap::MAX_KEPT_COLUMNS)
            weights.limitNumberOfInfluences(static_cast<int>(vertex), limit);
        if (threshold > 0.0)
            weights.pruneWeightsKeepingLargest(static_cast<int>(vertex), threshold);
        Normalization::normalizeToExactSum(weights, static_cast<int>(vertex), 1.0);
        return 0;
    }
    // Every other cell of the row is +0, which adds nothing to the sums of pruning and
    // normalising and stays +0 when scaled: the kept cells alone, in column order, give the
    // same row.
    double* row = weights.getVertWeights(vertex);
    double cells[InfluenceWeightsMap::MAX_KEPT_COLUMNS];
    for (unsigned i = 0; i < keptCount; ++i)
        cells[i] = row[kept[i]];
    if (threshold > 0.0)
        pruneRowKeepingLargest(cells, keptCount, threshold);
    Normalization::scaleRow<true, true>(cells, keptCount, 1.0, 0);
    for (unsigned i = 0; i < keptCount; ++i)
        row[kept[i]] = cells[i];
    return keptCount;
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

void writeWeightsToSkinCluster(SkinLayerManager& manager, const VertexRange& range, const InfluenceWeightsMap& weights,
                               SkinClusterRows* gathered)
{
    // A map without rows was never mixed: the skin cluster keeps its weights.
    if (!manager.hasSkinCluster() || range.empty() || weights.getNumVerts() == 0)
        return;
    if (range.length == 1) {
        MObject skinCluster = manager.getSkinCluster();
        writeWeightsViaPlugs(skinCluster, static_cast<int>(range.first), weights);
    } else if (gathered) {
        gathered->write(manager);
    } else {
        writeWeightsViaSkinFn(manager, range, weights);
    }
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
    SkinClusterRows rows;
    if (!rows.prepare(manager, range, weights))
        return;
    for (unsigned v = range.first; v <= range.last; ++v)
        rows.gather(weights, v);
    rows.write(manager);
}

bool SkinClusterRows::prepare(SkinLayerManager& manager, const VertexRange& newRange, const InfluenceWeightsMap& weights)
{
    MFnSkinCluster skinFn(manager.getSkinCluster());
    // The influences are the connected "matrix" elements, in ascending logical index: influence j
    // of the function set is the j-th of them. An element left behind by a disconnected joint is
    // no influence; counting it would shift every later column and make the host refuse the write.
    const MPlug matrix = skinFn.findPlug("matrix");
    const unsigned k = matrix.numConnectedElements();
    if (k == 0 || newRange.empty())
        return false;

    range = newRange;
    columns.assign(k, -1);
    influenceOfColumn.assign(weights.getNumInfluences(), -1);
    influenceIndices.setLength(k);
    for (unsigned j = 0; j < k; ++j) {
        influenceIndices[j] = static_cast<int>(j);
        const unsigned logical = matrix.connectionByPhysicalIndex(j).logicalIndex();
        if (weights.hasLogicalInfluence(logical)) {
            columns[j] = static_cast<int>(weights.getPhysicalIndex(logical));
            influenceOfColumn[static_cast<std::size_t>(columns[j])] = static_cast<int>(j);
        }
    }
    // Every value is gathered before the write: the array keeps its memory from pass to pass.
    values.setLength(range.length * k);
    return true;
}

void SkinClusterRows::gather(const InfluenceWeightsMap& weights, unsigned vertex)
{
    assert(vertex >= range.first && vertex <= range.last);
    const std::size_t k = columns.size();
    const unsigned out = static_cast<unsigned>((vertex - range.first) * k);
    const double* row = weights.getVertWeights(vertex);
    for (std::size_t j = 0; j < k; ++j)
        values[out + static_cast<unsigned>(j)] = columns[j] < 0 ? 0.0 : row[columns[j]];
}

void SkinClusterRows::gather(const InfluenceWeightsMap& weights, unsigned vertex, const unsigned* kept,
                             unsigned keptCount)
{
    assert(vertex >= range.first && vertex <= range.last);
    const std::size_t k = columns.size();
    const unsigned out = static_cast<unsigned>((vertex - range.first) * k);
    const double* row = weights.getVertWeights(vertex);
    for (std::size_t j = 0; j < k; ++j)
        values[out + static_cast<unsigned>(j)] = 0.0;
    for (unsigned i = 0; i < keptCount; ++i)
        if (kept[i] < influenceOfColumn.size() && influenceOfColumn[kept[i]] >= 0)
            values[out + static_cast<unsigned>(influenceOfColumn[kept[i]])] = row[kept[i]];
}

void SkinClusterRows::write(SkinLayerManager& manager)
{
    MFnSkinCluster skinFn(manager.getSkinCluster());
    MDagPath meshPath;
    manager.getOutputMeshPath(meshPath);
    skinFn.setWeights(meshPath,
                      vertexComponent(static_cast<int>(range.first), static_cast<int>(range.last),
                                      manager.getMeshVertCount()),
                      influenceIndices, values, false, nullptr);
}

void writeDqWeightsToSkinCluster(SkinLayerManager& manager, int firstVertex, int lastVertex,
                                 const SkinLayerWeightList& dqWeights)
{
    if (!dqWeights.isInitialized() || !manager.hasSkinCluster())
        return;
    if (firstVertex == lastVertex) {
        if (attrDqWeights.isNull())
            attrDqWeights = MFnDependencyNode(manager.getSkinCluster()).findPlug("blendWeights").attribute();
        MPlug(manager.getSkinCluster(), attrDqWeights)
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
    MFnSkinCluster(manager.getSkinCluster())
        .setBlendWeights(meshPath, vertexComponent(firstVertex, lastVertex, manager.getMeshVertCount()), values);
}

} // namespace Flattener
