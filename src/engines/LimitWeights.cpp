#include "engines/LimitWeights.h"

#include "engines/GeometryInfo.h"
#include "core/LimitWeightsUtil.h"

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
    solveEachVertex("Limit Weights", [this](WeightedVertex& vertex) {
        static_cast<LimitWeightsVertex&>(vertex).applyWeightLimit(limit);
    });
}
