/*
 * Each update widens the stale vertex range, and signal then bumps the trigger plug of the display
 * node that the manager finds. reset clears both the range and the once-only signalled flag.
 */
#include "layers/DisplayUpdater.h"

#include "layers/LayerNodeTypes.h"
#include "layers/SkinLayerManager.h"

#include <maya/MObject.h>
#include <maya/MPlug.h>

void DisplayUpdater::updateVertex(unsigned vertex)
{
    range.addVertex(vertex);
    signal();
}

void DisplayUpdater::updateRange(const VertexRange& changed)
{
    range.expandWith(changed);
    signal();
}

void DisplayUpdater::updateWholeMesh()
{
    range.setToAllVerts(manager.getMeshVertCount());
    signal();
}

void DisplayUpdater::signal()
{
    // Outside painting mode, and until the display node has recomputed, updates only widen the range.
    if (!paintMode || signalled)
        return;
    MObject node;
    if (!manager.detectDisplayNode(node))
        return;
    MPlug trigger(node, LayerColorDisplayNodeType::attrInEvalTrigger);
    // The new value always differs from the old one, so every signal registers as a change, and it
    // stays within 0 to 9.
    trigger.setInt((trigger.asInt() + 1) % 10);
    signalled = true;
}

void DisplayUpdater::setPaintMode(bool on)
{
    if (on == paintMode)
        return;
    paintMode = on;
    SkinLayerManager::displayColorOnSelection(on);
    if (on)
        reset();
}

void DisplayUpdater::reset()
{
    signalled = false;
    range.reset();
}
