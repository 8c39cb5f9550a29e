/*
 * Collects vertex change reports into one pending VertexRange with their change bits OR-ed
 * together, and marks the reporting layer's chain of ancestors dirty. When no suspension is open,
 * a pass clears the dirty flags from the root layer down and passes the range to the manager's
 * display updater.
 */
#include "flattener.h"

#include "SkinLayer.h"
#include "SkinLayerManager.h"

#include <cassert>

namespace Flattener {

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
    // Only the outermost suspend empties the range, so reports made under inner suspensions stay
    // pending.
    if (suspendedLevel == 0)
        pendingChanges.reset();
    ++suspendedLevel;
}

void Flattener::resume()
{
    --suspendedLevel;
    assert(suspendedLevel >= 0);
    // Inner resumes also get here, but return at once while the level stays above zero.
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
    // With nothing pending, the dirty flags stay set and the display updater is not told.
    if (range.empty())
        return;
    SkinLayer& root = *manager.rootLayer;
    cleanDirtyFlag(manager, root);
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
    // Stopping at a layer that is already dirty relies on every dirty layer having dirty
    // ancestors, which cleanDirtyFlag keeps by visiting only dirty subtrees.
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

} // namespace Flattener
