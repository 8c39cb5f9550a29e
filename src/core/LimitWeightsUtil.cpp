#include "core/LimitWeightsUtil.h"

namespace {

// The threshold search and the zeroing over the listed slots; largest holds limit entries.
void limitSlots(double* weights, const std::uint32_t* slots, std::size_t count, double* largest, std::size_t limit)
{
    // Ascending; largest[0] is the threshold, the limit-th largest used weight seen so far.
    for (std::size_t k = 0; k < limit; ++k)
        largest[k] = 0.0;
    for (std::size_t s = 0; s < count; ++s) {
        const double weight = weights[slots[s]];
        if (largest[0] > weight)
            continue;
        std::size_t position = 0;
        while (position < limit && weight > largest[position]) {
            if (position > 0)
                largest[position - 1] = largest[position];
            ++position;
        }
        if (position > 0)
            largest[position - 1] = weight;
    }

    const double threshold = largest[0];
    for (std::size_t s = 0; s < count; ++s) {
        double& weight = weights[slots[s]];
        if (weight < threshold && weight > 0.0)
            weight = 0.0;
    }
}

// The same zeroing for a few slots, by rank rather than by a threshold: a positive weight is below
// the limit-th largest exactly when at least limit weights are greater than it (a weight that is
// not a number is greater than none, as it never enters the threshold search). Without branches
// on the weights, which a row of a handful of random weights mispredicts.
void limitByRank(double* weights, const std::uint32_t* slots, std::size_t count, std::size_t limit)
{
    double values[LimitWeightsUtil::RANKED_SLOTS];
    for (std::size_t s = 0; s < count; ++s)
        values[s] = weights[slots[s]];
    for (std::size_t s = 0; s < count; ++s) {
        const double weight = values[s];
        std::size_t greater = 0;
        for (std::size_t j = 0; j < count; ++j)
            greater += values[j] > weight;
        weights[slots[s]] = weight > 0.0 && greater >= limit ? 0.0 : weight;
    }
}

} // namespace

void LimitWeightsUtil::applyLimit(double* weights, const std::vector<bool>& used) const
{
    std::vector<std::uint32_t> slots;
    for (std::size_t i = 0; i < used.size(); ++i)
        if (used[i])
            slots.push_back(static_cast<std::uint32_t>(i));
    applyLimit(weights, slots.data(), slots.size());
}

void LimitWeightsUtil::applyLimit(double* weights, const std::uint32_t* slots, std::size_t count) const
{
    // A limit of 0 has no threshold: limiting a vertex to no influence would leave it without
    // weight, so it is treated as no limit.
    if (limit == 0 || limit >= count)
        return;
    if (count <= RANKED_SLOTS) {
        limitByRank(weights, slots, count, limit);
        return;
    }
    if (limit <= SMALL_LIMIT) {
        double largest[SMALL_LIMIT];
        limitSlots(weights, slots, count, largest, limit);
        return;
    }
    std::vector<double> largest(limit);
    limitSlots(weights, slots, count, largest.data(), limit);
}
