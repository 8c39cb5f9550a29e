/*
 * Tests the four Normalization functions on row 0 of an InfluenceWeightsMap filled by fillMap,
 * comparing within 1e-12. The exact and cap forms scale the whole row. The Others forms keep the
 * excluded column and apply the target to the sum of the remaining cells. A second test checks
 * that only the named row changes and that a second pass keeps the result.
 */
#include "core/Normalization.h"

#include "support/WeightsTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::DoubleNear;
using ::testing::Pointwise;

enum Function { EXACT, CAP, OTHERS_EXACT, OTHERS_CAP };

// The row is always 0; `excluded` matters only to the two Others functions.
void apply(Function function, InfluenceWeightsMap& map, double target, unsigned excluded)
{
    switch (function) {
    case EXACT: Normalization::normalizeToExactSum(map, 0, target); break;
    case CAP: Normalization::capWeightsToMaxValue(map, 0, target); break;
    case OTHERS_EXACT: Normalization::normalizeOthersToExactSum(map, 0, target, excluded); break;
    case OTHERS_CAP: Normalization::capOthersToMaxValue(map, 0, target, excluded); break;
    }
}

struct NormalizeCase {
    Function function;
    Row row;
    double target;
    unsigned excluded;
    Row expected;
};

TEST(Normalization, RowCases)
{
    // Traces: EXACT {0.2, 0.2} scales by 2.5. OTHERS_EXACT {0.1, 0.5, 0.3} with column 1 excluded
    // scales 0.1 + 0.3 = 0.4 to 0.2, giving 0.05 and 0.15. OTHERS_CAP {0.5, 0.6, 0.4} halves a sum
    // of 1.0 to 0.5, while {0.7, 0.2, 0.1} sums to only 0.3 and stays.
    const NormalizeCase cases[] = {
        {EXACT, {0.2, 0.2}, 1.0, 0, {0.5, 0.5}},
        {EXACT, {0.6, 0.6}, 1.0, 0, {0.5, 0.5}},
        {CAP, {0.3, 0.3}, 1.0, 0, {0.3, 0.3}},
        {CAP, {0.8, 0.8}, 1.0, 0, {0.5, 0.5}},
        {CAP, {0.25, 0.75}, 1.0, 0, {0.25, 0.75}},
        {OTHERS_EXACT, {0.5, 0.1, 0.1}, 0.6, 0, {0.5, 0.3, 0.3}},
        {OTHERS_EXACT, {0.1, 0.5, 0.3}, 0.2, 1, {0.05, 0.5, 0.15}},
        {OTHERS_CAP, {0.2, 0.5, 0.3}, 0.0, 1, {0.0, 0.5, 0.0}},
        {OTHERS_CAP, {0.5, 0.6, 0.4}, 0.5, 0, {0.5, 0.3, 0.2}},
        {OTHERS_CAP, {0.7, 0.2, 0.1}, 0.5, 0, {0.7, 0.2, 0.1}},
        // Taken cells summing to 5e-7 are not scaled up to the target...
        {EXACT, {2.5e-7, 2.5e-7}, 1.0, 0, {2.5e-7, 2.5e-7}},
        {OTHERS_EXACT, {0.5, 2.5e-7, 2.5e-7}, 1.0, 0, {0.5, 2.5e-7, 2.5e-7}},
        // ...unless the target is below 1e-6, which zeroes them.
        {EXACT, {2.5e-7, 2.5e-7}, 9e-7, 0, {0.0, 0.0}},
        {CAP, {0.3, 0.3}, 0.0, 0, {0.0, 0.0}},
        {OTHERS_EXACT, {0.5, 0.2, 0.3}, 5e-7, 0, {0.5, 0.0, 0.0}},
    };
    for (const NormalizeCase& c : cases) {
        InfluenceWeightsMap map;
        fillMap(map, {c.row});
        apply(c.function, map, c.target, c.excluded);
        EXPECT_THAT(rowOf(map, 0), Pointwise(DoubleNear(1e-12), c.expected))
            << "function " << c.function << " target " << c.target << " row " << testing::PrintToString(c.row);
    }
}

TEST(Normalization, OnlyTheGivenRowChangesAndSecondPassIsStable)
{
    InfluenceWeightsMap map;
    fillMap(map, {{0.1, 0.3}, {0.2, 0.6}, {0.9, 0.9}});
    // Row 1 sums to 0.8 and scales by 1.25 to 0.25 and 0.75.
    Normalization::normalizeToExactSum(map, 1, 1.0);
    EXPECT_THAT(rowOf(map, 0), Pointwise(DoubleNear(0), Row{0.1, 0.3}));
    EXPECT_THAT(rowOf(map, 1), Pointwise(DoubleNear(1e-15), Row{0.25, 0.75}));
    EXPECT_THAT(rowOf(map, 2), Pointwise(DoubleNear(0), Row{0.9, 0.9}));

    const Row once = rowOf(map, 1);
    // A row that already sums to the target comes back within 1e-15.
    Normalization::normalizeToExactSum(map, 1, 1.0);
    EXPECT_THAT(rowOf(map, 1), Pointwise(DoubleNear(1e-15), once));
}

} // namespace
