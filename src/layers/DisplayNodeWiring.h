#pragma once
// The wiring of the colour display node into a mesh's history: SkinLayerManager's detectDisplayNode,
// insertDisplayNode, deleteDisplayNodes and displayColorOnSelection are defined with it, and the
// influence colours the node takes when it is inserted.

#include <maya/MObject.h>

// The display node's "influenceColors" take the palette colours of influences with an object colour.
void updateDisplayNodeColors(MObject& displayNode, MObject skinCluster);
