#pragma once
// Keeps the `limit` largest used weights of one vertex and zeroes the other positive ones, without
// sorting: one pass with an insertion into an ascending array of at most `limit` entries, or for a
// few used slots a count of the weights above each.

#include <cstddef>
#include <cstdint>
#include <vector>

class LimitWeightsUtil {
public:
    // weights: one slot per index of used. Every used slot whose weight is positive and strictly
    // below the limit-th largest used weight becomes 0; weights tied with it survive. Zero and
    // negative weights and unused slots are never changed, and nothing is normalised. A limit of
    // 0, or one at least the number of used slots, keeps every weight.
    void applyLimit(double* weights, const std::vector<bool>& used) const;
    // The same over the used slots listed in ascending order (count of them). Allocates nothing
    // for limits up to SMALL_LIMIT, so that tasks can limit many vertices at once.
    void applyLimit(double* weights, const std::uint32_t* slots, std::size_t count) const;

    static const std::uint32_t SMALL_LIMIT = 64;
    // Up to this many used slots (a usual vertex's weights), the weights are ranked instead.
    static const std::uint32_t RANKED_SLOTS = 16;

    std::uint32_t limit = 0;
};
