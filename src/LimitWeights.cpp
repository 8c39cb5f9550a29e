/*
 * Limits how many influences each vertex keeps. execute first prepares the vertex list, the soft
 * selection and the skin weights. It then caps and renormalizes every vertex under a progress
 * window. Finally it applies effect intensity and selection weights.
 */
#include "LimitWeights.h"

#include "GeometryInfo.h"
#include "LimitWeightsUtil.h"
#include "ProgressWindow.h"

void LimitWeightsVertex::applyWeightLimit(unsigned int limit)
{
    initializeSecondaryWeightsBuffers();
    LimitWeightsUtil util;
    util.limit = limit;
    util.applyLimit(weights.get(), geometry->usedInfluences);
    normalizeWeights();
}

WeightedVertex* LimitWeights::createVertexInfoInstance(GeometryInfo& geometry)
{
    return new LimitWeightsVertex(geometry);
}

void LimitWeights::execute()
{
    initVertList();
    initVertSoftSelection();
    initSkinWeights();

    // A cancel returns at once, so applyEffectIntensity, applySelectionWeights and finished are
    // all skipped.
    ProgressWindow progress("Limit Weights", static_cast<int>(getVertList().size()));
    for (WeightedVertex* vertex : getVertList()) {
        static_cast<LimitWeightsVertex*>(vertex)->applyWeightLimit(limit);
        progress.add(1);
        if (progress.isCanceled())
            return;
    }
    applyEffectIntensity();
    applySelectionWeights();
    finished();
}
