#include "core/LimitWeightsUtil.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

TEST(LimitWeightsUtil, KeepsTheLargestUsedWeightsAndEveryTieWithTheSmallestKept)
{
    struct Case {
        const char* name;
        unsigned limit;
        std::vector<double> weights;
        std::vector<bool> used;
        std::vector<double> expected;
    };
    const unsigned huge = std::numeric_limits<unsigned>::max();
    const Case cases[] = {
        {"limit 2 of three", 2, {0.5, 0.3, 0.2}, {true, true, true}, {0.5, 0.3, 0.0}},
        {"ties with the threshold survive", 4, {0.4, 0.3, 0.1, 0.1, 0.1}, {true, true, true, true, true},
         {0.4, 0.3, 0.1, 0.1, 0.1}},
        {"fewer positive weights than the limit", 3, {0.6, 0.0, 0.4, 0.0}, {true, true, true, true},
         {0.6, 0.0, 0.4, 0.0}},
        {"negative weights survive and do not count", 1, {-0.1, 0.7, 0.4}, {true, true, true}, {-0.1, 0.7, 0.0}},
        {"unused slots are neither counted nor changed", 1, {0.2, 0.9, 0.5}, {true, false, true}, {0.0, 0.9, 0.5}},
        {"the largest comes last", 2, {0.1, 0.2, 0.3, 0.4}, {true, true, true, true}, {0.0, 0.0, 0.3, 0.4}},
        {"a limit of 0 keeps every weight", 0, {0.5, 0.3, 0.2}, {true, true, true}, {0.5, 0.3, 0.2}},
        {"a limit beyond every slot keeps every weight", huge, {0.5, 0.3, 0.2}, {true, true, true}, {0.5, 0.3, 0.2}},
        {"a slot of a weight array past the used bits is untouched", 1, {0.3, 0.7, 0.2}, {true, true},
         {0.0, 0.7, 0.2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LimitWeightsUtil util;
        util.limit = c.limit;
        std::vector<double> weights = c.weights;
        util.applyLimit(weights.data(), c.used);
        EXPECT_EQ(weights, c.expected);
    }
}

TEST(LimitWeightsUtil, NeverLeavesMoreThanTheLimitOfDistinctPositiveWeights)
{
    // Weights 1/1 .. 1/9 in a scrambled order: the limit keeps exactly the `limit` largest.
    const std::vector<unsigned> order = {5, 1, 8, 3, 9, 2, 7, 4, 6};
    for (unsigned limit = 1; limit <= 9; ++limit) {
        std::vector<double> weights;
        for (unsigned d : order)
            weights.push_back(1.0 / d);
        LimitWeightsUtil util;
        util.limit = limit;
        util.applyLimit(weights.data(), std::vector<bool>(order.size(), true));
        for (std::size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(weights[i], order[i] <= limit ? 1.0 / order[i] : 0.0) << limit << " " << i;
    }
}
