/*
 * Implements the intensity setting and the shared run of assign-weights engines. solveEachVertex
 * fixes the order: choose the editable vertices, read their soft selection and skin weights, let
 * the subclass prepare in beforeSolve, solve each vertex serially or in parallel under a progress
 * window, then mix by intensity and by selection weight before finished.
 */
#include "engines/AssignWeightsEngineBase.h"

#include "core/ParallelVertexRange.h"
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
    // Written as a negation so that a NaN placed straight into the public field also skips the
    // mix.
    if (!(intensity < 1.0))
        return;
    const std::vector<WeightedVertex*>& list = getVertList();
    auto mix = [&](const VertexRange& part) {
        for (std::uint32_t p = part.first; p <= part.last; ++p)
            list[p]->mixInOriginalWeights(intensity);
    };
    // The list is split into position ranges handled in parallel; each task writes only the
    // vertices of its own range.
    ParallelVertexRange::forEach(ParallelVertexRange::positions(0, static_cast<std::uint32_t>(list.size())), mix);
}

void AssignWeightsEngineBase::solveEachVertex(const char* title, const std::function<void(WeightedVertex&)>& solve,
                                              bool inParallel, const std::vector<SelectedVertices>* selected)
{
    if (selected)
        makeEditable(*selected);
    else
        initVertList();
    initVertSoftSelection();
    initSkinWeights();
    beforeSolve();

    ProgressWindow progress(title, static_cast<int>(getVertList().size()));
    if (inParallel) {
        // A false result ends the run here, so neither the mix nor finished runs.
        if (!solveInParallel(progress, solve))
            return;
    } else {
        for (WeightedVertex* vertex : getVertList()) {
            solve(*vertex);
            progress.add(1);
            if (progress.isCanceled())
                return;
        }
    }
    // Intensity is mixed in before the selection weights are applied.
    applyEffectIntensity();
    applySelectionWeights();
    finished();
}
