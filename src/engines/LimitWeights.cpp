#include "engines/LimitWeights.h"

#include "core/LimitWeightsUtil.h"
#include "engines/GeometryInfo.h"

void LimitWeightsVertex::applyWeightLimit(unsigned int limit)
{
    if (static_cast<const AssignWeightsEngineBase*>(geometry->engine)->mixesOriginalWeights())
        initializeSecondaryWeightsBuffers();
    LimitWeightsUtil util;
    util.limit = limit;
    const std::vector<std::uint32_t>& used = geometry->usedSlots();
    util.applyLimit(weights.get(), used.data(), used.size());
    normalizeWeights();
}

WeightedVertex* LimitWeights::createVertexInfoInstance(GeometryInfo& geometry)
{
    return geometry.recordStore.make<LimitWeightsVertex>(geometry);
}

void LimitWeights::beforeSolve()
{
    if (mixesOriginalWeights())
        makeWorkRows(true);
}

void LimitWeights::execute()
{
    solveEachVertex(
        "Limit Weights", [this](WeightedVertex& vertex) { static_cast<LimitWeightsVertex&>(vertex).applyWeightLimit(limit); },
        true);
}
