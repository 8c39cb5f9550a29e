#pragma once
// The display updater of one manager: the span of vertices whose colours on the colour display node
// are stale, and, in painting mode, the trigger that makes the host evaluate the node again.

#include "core/VertexRange.h"

class SkinLayerManager;

// Collects the span of vertices whose display colours are stale; in painting mode it makes the host
// evaluate the colour display node again.
class DisplayUpdater {
public:
    explicit DisplayUpdater(SkinLayerManager& manager) : manager(manager) {}
    DisplayUpdater(const DisplayUpdater&) = delete;
    DisplayUpdater& operator=(const DisplayUpdater&) = delete;

    void updateVertex(unsigned vertex);
    void updateRange(const VertexRange& changed);
    void updateWholeMesh();
    // Switching on resets, so that the first recolouring covers the whole mesh.
    void setPaintMode(bool on);
    bool isPaintMode() const { return paintMode; }
    bool isSignalled() const { return signalled; }
    // In painting mode, once until the next reset: bumps the display node's "inEvalTrigger"
    // (cycling 0 to 9). Without a display node nothing happens and the next update looks again.
    void signal();
    void reset();

    // Vertices to recolour; the display node treats an empty range as the whole mesh. Its
    // change-type bits are not used.
    VertexRange range;

private:
    SkinLayerManager& manager;
    bool signalled = false;
    bool paintMode = false;
};
