#pragma once
// The copy of a layer tree from one manager into another through a weight transfer association
// (SkinLayerManager::transferWeights builds the association and copies a whole tree).

#include "core/WeightTransferAssociation.h"

#include <vector>

class SkinLayer;

// Recreates each child of sourceLayer, with its subtree, as the last children of destinationParent
// (in its manager), carried through the association (whose table maps onto the destination's
// vertices); the new layers are appended to created, each before its children. Layers of one
// manager are refused (StatusException, kFailure): the walk would meet the layers it makes.
void recursiveTransfer(const SkinLayer& sourceLayer, SkinLayer& destinationParent, std::vector<SkinLayer*>& created,
                       WeightTransferAssociation& association);
