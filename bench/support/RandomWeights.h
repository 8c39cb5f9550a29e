#pragma once
// A layer's weights for a benchmark: every influence mapped, random values in every cell.

#include "layers/SkinLayer.h"

#include <cstddef>
#include <random>

// Maps influences 0 to influences - 1 onto the layer and gives each of its vertices' cells a value
// below 1 / influences from the seed, so that no row sums above 1. The layer's weights must
// already hold vertices × influences cells.
inline void fillRandomWeights(SkinLayer& layer, unsigned vertices, unsigned influences, unsigned seed)
{
    for (unsigned i = 0; i < influences; ++i)
        layer.weights.addInfluenceMapping(i);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> weight(0.0, 1.0 / influences);
    double* cells = layer.weights.getVertWeights();
    for (std::size_t c = 0; c < std::size_t(vertices) * influences; ++c)
        cells[c] = weight(random);
}
