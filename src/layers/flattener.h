#pragma once
// The mixer of one layer manager. Layers report each changed vertex, or the whole layer, with
// change-type bits; the flattener gathers the reports into one pending range, marks the changed layer
// and its ancestors dirty and, unless suspended, runs one pass over the pending range. Suspensions
// nest: only the outermost resume runs a pass, over everything reported in between.

#include "core/VertexRange.h"

#include <maya/MObject.h>

class InfluenceWeightsMap;
class SkinLayer;
class SkinLayerManager;
class SkinLayerWeightList;

namespace Flattener {

// Change-type bits of a report.
const unsigned CHANGE_TYPE_WEIGHTS = 1; // influence weights, masks, opacity, enabled state, structure
const unsigned CHANGE_TYPE_DQ = 2;      // dual-quaternion blend weights

class Flattener {
public:
    explicit Flattener(SkinLayerManager& manager);
    Flattener(const Flattener&) = delete;
    Flattener& operator=(const Flattener&) = delete;

    void vertexChanged(SkinLayer& layer, unsigned vertex, unsigned changeTypes);
    // Every vertex of the mesh changed; the bits gathered so far are kept.
    void wholeLayerChanged(SkinLayer& layer, unsigned changeTypes);

    // A suspension starting at level 0 forgets the pending range.
    void suspend();
    void resume();
    bool isSuspended() const { return suspendedLevel != 0; }

    // Runs a pass when not suspended, then empties the pending range.
    void applyChangesIfNotSuspended();
    // One pass over the pending range. A root that never had a child writes nothing: it has no
    // rows, and no blend weights unless a child gave it some.
    void applyChanges();

    const VertexRange& getPendingChanges() const { return pendingChanges; }

private:
    int suspendedLevel = 0;
    VertexRange pendingChanges;
    SkinLayerManager& manager;
};

// Suspends a flattener for the scope's life, so that a batch of edits is mixed once.
class FlattenerSuspendScope {
public:
    explicit FlattenerSuspendScope(Flattener& flattener);
    ~FlattenerSuspendScope();
    FlattenerSuspendScope(const FlattenerSuspendScope&) = delete;
    FlattenerSuspendScope& operator=(const FlattenerSuspendScope&) = delete;

private:
    Flattener& flattener;
};

// What every parallel mixing task receives.
struct ApplyChangesTask {
    SkinLayerManager* manager;
};

// Marks the layer and its ancestors dirty, stopping at the first ancestor that already is.
void setLayerDirty(SkinLayer& layer);
// From layer down, each dirty layer is made clean and its children visited; a clean layer's subtree
// is not visited.
void cleanDirtyFlag(SkinLayerManager& manager, SkinLayer& layer);

// Gives every group of the tree its rows and a column for each influence of its children, and every
// enabled child with rows a valid parent table. All resizing of a pass happens here, before mixing.
void initializeMemoryBeforeDirtyHierarchyMixing(SkinLayerManager& manager, SkinLayer& layer);
// Mixes the dirty part of the tree over range into the root; with the weights bit, then limits,
// prunes and normalises each root row to 1; with the blend-weight bit, adds the blend weights of
// every enabled leaf into the root's (reset beforehand by the pass). Touches only rows of range.
void applyChangesInRange(SkinLayerManager& manager, const VertexRange& range);
void applyChangesInRange_parallel(const VertexRange& range, ApplyChangesTask& task);
// A dirty group's rows over range become the mix of its enabled children, index 0 lowest.
void mixDirtyHierarchy(SkinLayerManager& manager, SkinLayer& layer, const VertexRange& range);
// The child's row at vertex is clamped into [0, 1] and capped to a sum of 1 in the child itself;
// with o its vertex opacity and s its sum, the parent's row is scaled down (never up) to 1 - s * o
// and the child's cells times o are added to it. A parent row summing below 1e-6 is replaced.
void addLayerWeightsToParent(const SkinLayer& child, InfluenceWeightsMap& childWeights,
                             InfluenceWeightsMap& parentWeights, unsigned vertex);
// The manager's influence limit, then its prune threshold, on the layer's rows over range.
void applyPreSkinClusterFilters(SkinLayerManager& manager, SkinLayer& layer, const VertexRange& range);
// Rows or values of range become 0; an uninitialised container is left alone.
void resetWeights(InfluenceWeightsMap& weights, const VertexRange& range);
void resetWeights(SkinLayerWeightList& weights, const VertexRange& range);

// --- writing into the manager's skin cluster (nothing without one)
// One vertex through the skin cluster's plugs, any other range through the function set.
void writeWeightsToSkinCluster(SkinLayerManager& manager, const VertexRange& range, const InfluenceWeightsMap& weights);
// Every existing "weights" element of the vertex becomes 0, then each positive cell of its row is
// written under its logical influence index. Costs O(influences), whatever the mesh size.
void writeWeightsViaPlugs(MObject& skinCluster, int vertex, const InfluenceWeightsMap& weights);
// The rows of range for every influence (connected "matrix" element; 0 for an influence the map
// lacks) in one function-set call; columns of influences that are not in the skin cluster are not
// written.
void writeWeightsViaSkinFn(SkinLayerManager& manager, const VertexRange& range, const InfluenceWeightsMap& weights);
// One vertex is written unclamped through its "blendWeights" element; a range clamped into [0, 1]
// through the function set. Nothing for an uninitialised list.
void writeDqWeightsToSkinCluster(SkinLayerManager& manager, int firstVertex, int lastVertex,
                                 const SkinLayerWeightList& dqWeights);
// Finds "weightList" and its child "weights" on the first skin cluster given; kept for the process.
void discoverSkinClusterAttributes(MObject& skinCluster);

// The skin cluster's "blendWeights" attribute, found at the first one-vertex blend-weight write.
extern MObject attrDqWeights;

} // namespace Flattener
