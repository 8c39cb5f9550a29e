/*
 * Tests that LimitWeightsUtil::applyLimit zeroes, in place, every positive used weight below the
 * `limit`-th largest used weight. Weights tied with that smallest kept weight, negative weights,
 * unused slots and slots beyond the used mask are left alone. The first test walks hand-written
 * cases and the second checks distinct weights at every limit. The third compares applyLimit bit
 * for bit with limitByThreshold, a plain threshold search, over random rows with ties, zeros of
 * either sign, infinities and NaN.
 */
#include "core/LimitWeightsUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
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
    // Larger than any slot count, so the limit never binds.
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
        // applyLimit writes through the pointer, so each case works on its own copy of the
        // weights.
        std::vector<double> weights = c.weights;
        // In the last case `used` has two entries for three weights, so slot 2 lies past the mask
        // and must come back unchanged.
        util.applyLimit(weights.data(), c.used);
        EXPECT_EQ(weights, c.expected);
    }
}

TEST(LimitWeightsUtil, NeverLeavesMoreThanTheLimitOfDistinctPositiveWeights)
{
    // Weights 1/1 .. 1/9 in a scrambled order: the limit keeps exactly the `limit` largest.
    const std::vector<unsigned> order = {5, 1, 8, 3, 9, 2, 7, 4, 6};
    // Limit L must keep the weights 1/1 to 1/L wherever they sit: for L = 3 those are slots 1, 5
    // and 3 (d = 1, 2, 3), and the six others become 0.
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

namespace {

// The threshold search written out plainly: the limit largest used weights with their multiplicity
// (0 standing in while fewer are seen), and every positive weight below the smallest of them
// zeroed.
void limitByThreshold(std::vector<double>& weights, unsigned limit)
{
    // With no limit, or one at least as large as the row, every weight is kept.
    if (limit == 0 || limit >= weights.size())
        return;
    // Kept in ascending order, so largest[0] is always the smallest kept weight and serves as the
    // threshold; the zeros it starts with stand in for slots not yet filled.
    std::vector<double> largest(limit, 0.0);
    for (double weight : weights) {
        // The negated test also skips NaN, because every comparison with NaN is false. Zeros and
        // negatives never enter either, since they are not above the initial 0.
        if (!(weight > largest[0]))
            continue;
        // Overwrite the smallest and bubble it up. With limit 2 and weights 0.5, 0.3, 0.2 the
        // array goes {0, 0} to {0, 0.5} to {0.3, 0.5}; 0.2 is skipped, so the threshold is 0.3 and
        // 0.2 is zeroed.
        largest[0] = weight;
        for (std::size_t k = 1; k < limit && largest[k - 1] > largest[k]; ++k)
            std::swap(largest[k - 1], largest[k]);
    }
    // Only strictly positive weights strictly below the threshold are cleared, so ties, negatives,
    // either zero and NaN survive.
    for (double& weight : weights)
        if (weight > 0.0 && weight < largest[0])
            weight = 0.0;
}

} // namespace

TEST(LimitWeightsUtil, FewAndManySlotsLimitAlikeOnAwkwardWeights)
{
    // Rows of 1 to 40 used slots (a few are ranked, more go through the threshold search) drawn from
    // values that tie, are zero of either sign, negative, infinite or not a number.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double pool[] = {0.0, -0.0, 0.1, 0.1, 0.25, 0.5, 1.0, -0.2, 1e-300, inf, -inf, nan, 0.3, 0.7};
    // A fixed seed makes every row reproducible.
    std::mt19937 random(7);
    for (int row = 0; row < 20000; ++row) {
        // Rows hold 1 to 40 slots.
        const std::size_t count = 1 + random() % 40;
        std::vector<double> weights(count);
        for (double& weight : weights)
            weight = random() % 3 ? pool[random() % (sizeof pool / sizeof pool[0])] : (random() % 1000) / 1000.0;
        // Limits run from 0 to count + 1, so both the no-limit and the past-the-row cases occur.
        const unsigned limit = static_cast<unsigned>(random() % (count + 2));
        std::vector<double> expected = weights;
        limitByThreshold(expected, limit);
        LimitWeightsUtil util;
        util.limit = limit;
        util.applyLimit(weights.data(), std::vector<bool>(count, true));
        ASSERT_EQ(weights.size(), expected.size());
        // Comparing bytes keeps -0.0 distinct from 0.0 and lets NaN match NaN, which == cannot do.
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(std::memcmp(&weights[i], &expected[i], sizeof(double)), 0)
                << "row " << row << " slot " << i << ": " << weights[i] << " against " << expected[i];
    }
}
