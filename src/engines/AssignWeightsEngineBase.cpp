#include "engines/AssignWeightsEngineBase.h"

#include "engines/ProgressWindow.h"
#include "engines/WeightedVertex.h"

#include <algorithm>

void AssignWeightsEngineBase::setIntensity(double value)
{
    // NaN fails the comparison and becomes 0.
    const double atLeastZero = value > 0.0 ? value : 0.0;
    intensity = std::min(atLeastZero, 1.0);
}

void AssignWeightsEngineBase::applyEffectIntensity()
{
    if (!(intensity < 1.0))
        return;
    for (WeightedVertex* vertex : getVertList())
        vertex->mixInOriginalWeights(intensity);
}

void AssignWeightsEngineBase::solveEachVertex(const char* title, const std::function<void(WeightedVertex&)>& solve)
{
    initVertList();
    initVertSoftSelection();
    initSkinWeights();

    ProgressWindow progress(title, static_cast<int>(getVertList().size()));
    for (WeightedVertex* vertex : getVertList()) {
        solve(*vertex);
        progress.add(1);
        if (progress.isCanceled())
            return;
    }
    applyEffectIntensity();
    applySelectionWeights();
    finished();
}
