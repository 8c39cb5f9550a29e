#pragma once
// The mixer of one layer manager. Layers report each changed vertex, or the whole layer, with
// change-type bits; the flattener gathers the reports into one pending range, marks the changed layer
// and its ancestors dirty and, unless suspended, runs one pass over the pending range. Suspensions
// nest: only the outermost resume runs a pass, over everything reported in between.

#include "VertexRange.h"

class SkinLayer;
class SkinLayerManager;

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
    // One pass over the pending range.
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

// Marks the layer and its ancestors dirty, stopping at the first ancestor that already is.
void setLayerDirty(SkinLayer& layer);
// From layer down, each dirty layer is made clean and its children visited; a clean layer's subtree
// is not visited.
void cleanDirtyFlag(SkinLayerManager& manager, SkinLayer& layer);

} // namespace Flattener
