/*
 * Keeps the effect intensity in [0, 1] and, below full intensity, blends each vertex back towards
 * its original weights.
 */
#include "AssignWeightsEngineBase.h"

#include "WeightedVertex.h"

#include <algorithm>

void AssignWeightsEngineBase::setIntensity(double value)
{
    // NaN fails the comparison and becomes 0.
    const double atLeastZero = value > 0.0 ? value : 0.0;
    intensity = std::min(atLeastZero, 1.0);
}

void AssignWeightsEngineBase::applyEffectIntensity()
{
    // At 1 the engine's result stands as computed, and a NaN intensity also returns here.
    if (!(intensity < 1.0))
        return;
    for (WeightedVertex* vertex : getVertList())
        vertex->mixInOriginalWeights(intensity);
}
