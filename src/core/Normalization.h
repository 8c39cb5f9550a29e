#pragma once
// Row scalings of an InfluenceWeightsMap: scale one vertex's row, or the row without one physical
// column, to an exact sum or down to a maximum sum. The excluded column never changes. Defined
// here so that per-vertex loops inline them.

#include "core/InfluenceWeightsMap.h"
#include "core/Tolerance.h"

namespace Normalization {

// Scales the cells taken of a row of count cells (all of them, or all but excludedColumn) by
// target / sum. A target below 1e-6 zeroes them; a sum close to zero leaves them; without exactSum
// a sum below the target is left as it is.
template <bool allColumns, bool exactSum>
inline void scaleRow(double* row, unsigned count, double target, unsigned excludedColumn)
{
    auto taken = [&](unsigned p) { return allColumns || p != excludedColumn; };

    if (target < SMALL_NUMBER_LAMBDA) {
        for (unsigned p = 0; p < count; ++p)
            if (taken(p))
                row[p] = 0.0;
        return;
    }

    double sum = 0.0;
    for (unsigned p = 0; p < count; ++p)
        if (taken(p))
            sum += row[p];
    if (isCloseToZero(sum))
        return;
    if (!exactSum && target > sum)
        return;

    const double scale = target / sum;
    for (unsigned p = 0; p < count; ++p)
        if (taken(p))
            row[p] *= scale;
}

// scaleRow on the row of vertex.
template <bool allColumns, bool exactSum>
inline void normalize_genericCase(InfluenceWeightsMap& map, int vertex, double target, unsigned excludedColumn)
{
    scaleRow<allColumns, exactSum>(map.getVertWeights(static_cast<unsigned>(vertex)), map.getNumInfluences(), target,
                                   excludedColumn);
}

// Row sum becomes exactly target (up or down).
inline void normalizeToExactSum(InfluenceWeightsMap& map, int vertex, double target)
{
    normalize_genericCase<true, true>(map, vertex, target, 0);
}

// Row sum is scaled down to maxValue when it is at least maxValue.
inline void capWeightsToMaxValue(InfluenceWeightsMap& map, int vertex, double maxValue)
{
    normalize_genericCase<true, false>(map, vertex, maxValue, 0);
}

// Sum of the cells other than excludedColumn becomes exactly target.
inline void normalizeOthersToExactSum(InfluenceWeightsMap& map, int vertex, double target, unsigned excludedColumn)
{
    normalize_genericCase<false, true>(map, vertex, target, excludedColumn);
}

// Sum of the cells other than excludedColumn is scaled down to maxValue when it is at least that.
inline void capOthersToMaxValue(InfluenceWeightsMap& map, int vertex, double maxValue, unsigned excludedColumn)
{
    normalize_genericCase<false, false>(map, vertex, maxValue, excludedColumn);
}

} // namespace Normalization
