#pragma once
// The running paint stroke of one mesh: the weight with which each vertex was last painted, whether
// removed weight had nowhere to go, and the side of the mirror axis the last stroke mostly was on.
// A member of each SkinLayerManager.

#include <vector>

class WeightTransferAssociation;

class PaintStrokeInfo {
private:
    std::vector<double> weights;
    double lastSide = 0.0;
    const WeightTransferAssociation* association = nullptr;
    bool couldNotRedistribute = false;
};
