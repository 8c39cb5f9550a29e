#include "layers/MirrorSetup.h"

#include "layers/SkinLayer.h"

#include <cmath>

double mirrorBlendWeight(bool allVertices, bool invert, double width, double side)
{
    if (allVertices)
        return 1.0;
    // A vertex whose side is not known is left alone, whichever side is copied.
    if (std::isnan(side) || std::isnan(width))
        return 0.0;
    double w = width == 0.0 ? (side > 0.0 ? 1.0 : 0.0) : 0.5 + 2.0 * side / width;
    // Clamped into [0, 1]; an infinite side over an infinite width gives NaN, taken as 0.
    w = w > 1.0 ? 1.0 : w > 0.0 ? w : 0.0;
    return invert ? 1.0 - w : w;
}

MirrorSetup::MirrorSetup(SkinLayer& layer) : layer(layer) {}

void MirrorSetup::initUndoInfo()
{
    if (mirrorLayerWeights)
        weightsChange.saveUndoInfoForAll(layer.weights, layer.weights.getNumVerts());
    // An uninitialised list has size 0, so nothing is recorded for it.
    if (mirrorLayerMask)
        maskChange.saveUndoInfoForAll(layer.mask, layer.mask.getSize());
    if (mirrorLayerDq)
        dqChange.saveUndoInfoForAll(layer.dqWeights, layer.dqWeights.getSize());
}

void MirrorSetup::undo()
{
    SkinLayerUndoRedo::replayLayerJournals(layer, weightsChange, maskChange, dqChange, false);
}

void MirrorSetup::redo()
{
    SkinLayerUndoRedo::replayLayerJournals(layer, weightsChange, maskChange, dqChange, true);
}
