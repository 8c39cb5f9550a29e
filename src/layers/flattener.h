#pragma once
// The mixer of one layer manager. Layers report each changed vertex, or the whole layer, with
// change-type bits; the flattener gathers the reports into one pending range, marks the changed layer
// and its ancestors dirty and, unless suspended, runs one pass over the pending range. Suspensions
// nest: only the outermost resume runs a pass, over everything reported in between.
//
// Whose skin cluster rows a pass writes (layers/SkinRowsRecord.h): during an undo or redo, nobody's,
// and the pass writes no skin cluster; within a recording, the recording's record; otherwise (a
// suspension ended by a later command, as a data update's end) the record of the step on top of
// the undo queue. Changes that only undo and redo reported while suspended are mixed without a
// write: the rows they would overwrite belong to steps that are no longer done.

#include "core/VertexRange.h"

#include <maya/MDoubleArray.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>

#include <vector>

class InfluenceWeightsMap;
class SkinLayer;
class SkinLayerManager;
class SkinLayerWeightList;

namespace Flattener {

class MixPlan;

// The skin cluster rows of a pass's range, vertex-major in the skin cluster's influence order,
// gathered by the mixing tasks (each into its own rows) and then written in one function-set call.
// The flattener keeps one between passes, so that a whole-mesh pass reuses its array.
class SkinClusterRows {
public:
    // Resolves the skin cluster's influences against the map's columns and sizes the array for
    // range. False, and nothing is to be written, when the skin cluster has no influence.
    bool prepare(SkinLayerManager& manager, const VertexRange& range, const InfluenceWeightsMap& weights);
    // The row of vertex (within the prepared range) from the map's; 0 for an influence it lacks.
    void gather(const InfluenceWeightsMap& weights, unsigned vertex);
    // The same for a row whose cells are +0 but in the keptCount columns of kept.
    void gather(const InfluenceWeightsMap& weights, unsigned vertex, const unsigned* kept, unsigned keptCount);
    void write(SkinLayerManager& manager);

private:
    VertexRange range;
    std::vector<int> columns; // per skin cluster influence, its map column or -1
    std::vector<int> influenceOfColumn; // per map column, its skin cluster influence or -1
    MIntArray influenceIndices;
    MDoubleArray values;
};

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
    // One pass over the pending range. A root without children writes nothing and keeps its rows
    // and blend weights as they are: none, or the last mix of the children it had.
    void applyChanges();

    const VertexRange& getPendingChanges() const { return pendingChanges; }

private:
    void resetPending();

    int suspendedLevel = 0;
    VertexRange pendingChanges;
    // A change of the pending range was reported outside any undo or redo.
    bool pendingOutsideReplay = false;
    SkinLayerManager& manager;
    SkinClusterRows skinClusterRows;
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

// What every parallel mixing task receives; skinRows is null when the tasks gather no skin cluster
// rows.
struct ApplyChangesTask {
    SkinLayerManager* manager;
    const MixPlan* plan;
    SkinClusterRows* skinRows;
};

// Marks the layer and its ancestors dirty, stopping at the first ancestor that already is.
void setLayerDirty(SkinLayer& layer);
// From layer down, each dirty layer is made clean and its children visited; a clean layer's subtree
// is not visited.
void cleanDirtyFlag(SkinLayerManager& manager, SkinLayer& layer);

// Gives every group of the tree its rows and a column for each influence of its children, and every
// enabled child with rows a valid parent table. All resizing of a pass happens here, before mixing.
void initializeMemoryBeforeDirtyHierarchyMixing(SkinLayerManager& manager, SkinLayer& layer);

// What a pass mixes, resolved on the calling thread once the memory is prepared: every dirty
// group from the root down (a clean group, and everything below it, is left as it is) with its
// children in mixing order, index 0 lowest. A dirty group's row becomes the mix of its enabled
// children with rows; a dirty child group is mixed before it is used, enabled or not.
//
// The layer mixing rule, for each child in turn: the child's row is clamped into [0, 1] cell by
// cell, and capped to a sum of 1 when its sum s is above 1 + 1e-6 (s then counts as 1); only a
// row that needs it is written back, so the change stays in the layer. With o the child's vertex
// opacity, the parent's row is scaled down (never up) to 1 - s * o, and the child's cells times o
// are added to it. A parent row summing below 1e-6 is replaced. Each child row is read once and
// each parent row is scaled, added to and summed in one pass.
class MixPlan {
public:
    MixPlan(SkinLayerManager& manager, const VertexRange& range);
    ~MixPlan();
    MixPlan(const MixPlan&) = delete;
    MixPlan& operator=(const MixPlan&) = delete;

    // Vertices mixed together: their rows' sums are independent chains of additions, so that
    // the processor overlaps them while each row keeps its own order of operations.
    static const unsigned BLOCK = 4;

    // Mixes rows first..last of every dirty group; safe from several threads on distinct rows.
    void mixRows(unsigned first, unsigned last) const;

private:
    struct ChildStep;
    struct GroupStep;
    int addGroup(SkinLayer& layer);
    template <unsigned B>
    void mixGroupRows(const GroupStep& group, unsigned first) const;

    std::vector<GroupStep> groups; // children before their parents: the root's, when dirty, last
};

// Mixes the plan over range into the root; with the weights bit, then limits, prunes and normalises
// each root row to 1 (for a root with children) and gathers it into the skin cluster rows; with the
// blend-weight bit, adds the blend weights of every enabled leaf into the root's (reset
// beforehand by the pass). Touches only rows of range.
void applyChangesInRange(const VertexRange& range, ApplyChangesTask& task);
// The manager's influence limit, then its prune threshold, on the row of vertex; pruning never
// takes the row's largest weight, so that a vertex with weights keeps following an influence.
void applyPreSkinClusterFilters(SkinLayerManager& manager, InfluenceWeightsMap& weights, unsigned vertex);
// applyPreSkinClusterFilters, then the row normalised to 1. When the limit cut the row, its kept
// columns go to kept (room for InfluenceWeightsMap::MAX_KEPT_COLUMNS) and their count is returned,
// else 0.
unsigned finishRootRow(SkinLayerManager& manager, InfluenceWeightsMap& weights, unsigned vertex, unsigned* kept);
// Values of range become 0; an uninitialised list is left alone.
void resetWeights(SkinLayerWeightList& weights, const VertexRange& range);

// --- writing into the manager's skin cluster (nothing without one)
// The one way a pass writes mixed weights: one vertex (a brush sample) through the skin cluster's
// plugs, any other range through the function set, with the rows that the pass's tasks gathered
// when it has them, else gathered here from weights.
void writeWeightsToSkinCluster(SkinLayerManager& manager, const VertexRange& range, const InfluenceWeightsMap& weights,
                               SkinClusterRows* gathered = nullptr);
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
