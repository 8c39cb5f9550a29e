#pragma once
// Engine that keeps at most `limit` influences per editable vertex (its largest used weights;
// ties with the smallest kept weight all survive) and renormalises, then mixes by intensity and
// selection weight. Locked influences are limited like any other.

#include "engines/AssignWeightsEngineBase.h"
#include "engines/WeightedVertex.h"

#include <cstdint>

class LimitWeightsVertex : public WeightedVertex {
public:
    using WeightedVertex::WeightedVertex;
    // Limits the weights in place (the weights before become originalSkinWeights) and normalises.
    void applyWeightLimit(unsigned int limit);
};

class LimitWeights : public AssignWeightsEngineBase {
public:
    WeightedVertex* createVertexInfoInstance(GeometryInfo& geometry) override;
    void execute() override;

    std::uint32_t limit = 4;
};
