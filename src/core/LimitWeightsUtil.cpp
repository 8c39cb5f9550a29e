#include "core/LimitWeightsUtil.h"

#include <cstddef>

void LimitWeightsUtil::applyLimit(double* weights, const std::vector<bool>& used) const
{
    std::size_t usedCount = 0;
    for (bool bit : used)
        usedCount += bit ? 1 : 0;
    // A limit of 0 has no threshold: limiting a vertex to no influence would leave it without
    // weight, so it is treated as no limit.
    if (limit == 0 || limit >= usedCount)
        return;

    // Ascending; largest[0] is the threshold, the limit-th largest used weight seen so far.
    std::vector<double> largest(limit, 0.0);
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (!used[i] || largest[0] > weights[i])
            continue;
        std::size_t position = 0;
        while (position < largest.size() && weights[i] > largest[position]) {
            if (position > 0)
                largest[position - 1] = largest[position];
            ++position;
        }
        if (position > 0)
            largest[position - 1] = weights[i];
    }

    const double threshold = largest[0];
    for (std::size_t i = 0; i < used.size(); ++i)
        if (used[i] && weights[i] < threshold && weights[i] > 0.0)
            weights[i] = 0.0;
}
